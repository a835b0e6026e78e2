// SentencePiece: the natural voices' tokenizer, opened at the first call of one
// of the functions the modules call (LazyLibrary.hpp).

#include "AurenCore/Libraries/LazyLibrary.hpp"

AUREN_LAZY_LIBRARY(sentencepiece, AUREN_SONAME_SENTENCEPIECE)
AUREN_LAZY_FUNCTION(sentencepiece, _ZN13sentencepiece22SentencePieceProcessorC1Ev)
AUREN_LAZY_FUNCTION(sentencepiece, _ZN13sentencepiece4util6StatusD1Ev)
AUREN_LAZY_FUNCTION(sentencepiece, _ZNK13sentencepiece4util6Status8ToStringB5cxx11Ev)
