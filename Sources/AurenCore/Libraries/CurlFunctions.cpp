// libcurl: the model downloads and the reading addresses, opened at the first call of one
// of the functions the modules call (LazyLibrary.hpp).

#include "AurenCore/Libraries/LazyLibrary.hpp"

AUREN_LAZY_LIBRARY(curl, AUREN_SONAME_CURL)
AUREN_LAZY_FUNCTION(curl, curl_easy_cleanup)
AUREN_LAZY_FUNCTION(curl, curl_easy_getinfo)
AUREN_LAZY_FUNCTION(curl, curl_easy_init)
AUREN_LAZY_FUNCTION(curl, curl_easy_perform)
AUREN_LAZY_FUNCTION(curl, curl_easy_setopt)
AUREN_LAZY_FUNCTION(curl, curl_easy_strerror)
AUREN_LAZY_FUNCTION(curl, curl_free)
AUREN_LAZY_FUNCTION(curl, curl_global_init)
AUREN_LAZY_FUNCTION(curl, curl_url)
AUREN_LAZY_FUNCTION(curl, curl_url_cleanup)
AUREN_LAZY_FUNCTION(curl, curl_url_get)
AUREN_LAZY_FUNCTION(curl, curl_url_set)
