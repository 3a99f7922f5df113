// Built with -mssse3; called only on processors that have it.
#define PLOVER_COMPRESS2 leaf_compress2_ssse3
#include "cpu_plover/leaf_hasher_compress.inc"
