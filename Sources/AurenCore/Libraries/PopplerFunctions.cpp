// Poppler's GLib interface and the GLib calls it needs: the PDF reader,
// opened at the first call of one of the functions the modules call
// (LazyLibrary.hpp).

#include "AurenCore/Libraries/LazyLibrary.hpp"

// Defines, on x86-64, the Poppler, GObject and GLib symbols that callers link to, each a jump that
// looks up the real function at its first call. The three libraries have separate open-once
// states, so each function must stand under the library that provides it, after that library's
// declaration, whose address it takes. A wrong name still builds but ends the program with status
// 127 when first called. On other processors these lines expand to nothing.
AUREN_LAZY_LIBRARY(poppler_glib, AUREN_SONAME_POPPLER_GLIB)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_action_free)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_dest_free)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_document_find_dest)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_document_get_author)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_document_get_n_pages)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_document_get_page)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_document_get_title)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_document_new_from_file)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_error_quark)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_index_iter_free)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_index_iter_get_action)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_index_iter_get_child)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_index_iter_new)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_index_iter_next)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_page_free_image_mapping)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_page_free_text_attributes)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_page_get_image_mapping)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_page_get_text)
AUREN_LAZY_FUNCTION(poppler_glib, poppler_page_get_text_attributes)

AUREN_LAZY_LIBRARY(gobject_2_0, AUREN_SONAME_GOBJECT_2_0)
AUREN_LAZY_FUNCTION(gobject_2_0, g_object_unref)

AUREN_LAZY_LIBRARY(glib_2_0, AUREN_SONAME_GLIB_2_0)
AUREN_LAZY_FUNCTION(glib_2_0, g_clear_error)
AUREN_LAZY_FUNCTION(glib_2_0, g_filename_to_uri)
AUREN_LAZY_FUNCTION(glib_2_0, g_free)
