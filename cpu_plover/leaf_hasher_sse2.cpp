#define PLOVER_COMPRESS2 leaf_compress2_sse2
#include "cpu_plover/leaf_hasher_compress.inc"
