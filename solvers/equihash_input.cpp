#include "solvers/equihash_input.h"

#include <cstdint>

void equihash_input_state(blake2b_state* state, const char* header, size_t header_len,
                          const char* nonce, size_t nonce_len) {
    blake2b_param param;
    blake2b_equihash_param(&param, 200, 9);
    blake2b_init_param(state, &param);
    blake2b_update(state, reinterpret_cast<const uint8_t*>(header), header_len);
    blake2b_update(state, reinterpret_cast<const uint8_t*>(nonce), nonce_len);
}
