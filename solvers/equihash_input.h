#ifndef MORAINE_SOLVERS_EQUIHASH_INPUT_H
#define MORAINE_SOLVERS_EQUIHASH_INPUT_H

#include <cstddef>

#include "core/blake2b.h"

// The BLAKE2b state after the Equihash(200,9) input: the personalised parameter
// block, then the header bytes, then the nonce bytes. Copies of it are finished
// once per block index.
void equihash_input_state(blake2b_state* state, const char* header, size_t header_len,
                          const char* nonce, size_t nonce_len);

#endif
