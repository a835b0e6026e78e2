// libzip: the office documents' and the speaker models' archives, opened at the first call of one
// of the functions the modules call (LazyLibrary.hpp).

#include "AurenCore/Libraries/LazyLibrary.hpp"

AUREN_LAZY_LIBRARY(zip, AUREN_SONAME_ZIP)
AUREN_LAZY_FUNCTION(zip, zip_discard)
AUREN_LAZY_FUNCTION(zip, zip_error_fini)
AUREN_LAZY_FUNCTION(zip, zip_error_init)
AUREN_LAZY_FUNCTION(zip, zip_error_strerror)
AUREN_LAZY_FUNCTION(zip, zip_fclose)
AUREN_LAZY_FUNCTION(zip, zip_fdopen)
AUREN_LAZY_FUNCTION(zip, zip_file_get_error)
AUREN_LAZY_FUNCTION(zip, zip_fopen)
AUREN_LAZY_FUNCTION(zip, zip_fopen_index)
AUREN_LAZY_FUNCTION(zip, zip_fread)
AUREN_LAZY_FUNCTION(zip, zip_get_error)
AUREN_LAZY_FUNCTION(zip, zip_get_name)
AUREN_LAZY_FUNCTION(zip, zip_get_num_entries)
AUREN_LAZY_FUNCTION(zip, zip_name_locate)
AUREN_LAZY_FUNCTION(zip, zip_open_from_source)
AUREN_LAZY_FUNCTION(zip, zip_source_filep_create)
AUREN_LAZY_FUNCTION(zip, zip_source_free)
AUREN_LAZY_FUNCTION(zip, zip_stat)
AUREN_LAZY_FUNCTION(zip, zip_stat_index)
AUREN_LAZY_FUNCTION(zip, zip_stat_init)
