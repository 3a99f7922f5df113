#include "cpu_plover/equihash_input.h"

#include "cpu_plover/equi_miner.h"

namespace plover {

void equihash_input_state(blake2b_state* state, const char* header, size_t header_len,
                          const char* nonce, size_t nonce_len) {
    blake2b_param param;
    blake2b_equihash_param(&param, WN, WK);
    blake2b_init_param(state, &param);
    blake2b_update(state, reinterpret_cast<const uint8_t*>(header), header_len);
    blake2b_update(state, reinterpret_cast<const uint8_t*>(nonce), nonce_len);
}

}  // namespace plover
