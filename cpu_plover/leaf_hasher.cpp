#include "cpu_plover/leaf_hasher.h"

#include <cstring>

#include "cpu_plover/leaf_hasher_kernel.h"

namespace plover {

namespace {

using compress2_fn = void (*)(const uint64_t*, const uint64_t*, uint32_t, uint64_t, uint64_t,
                              uint64_t, uint64_t*, uint64_t*);

compress2_fn choose_compress2() {
    return __builtin_cpu_supports("ssse3") ? leaf_compress2_ssse3 : leaf_compress2_sse2;
}

}  // namespace

void block_digest(const blake2b_state& base, uint32_t block_index, uint8_t* out, uint32_t len) {
    blake2b_state state = base;
    const uint8_t le[4] = {uint8_t(block_index), uint8_t(block_index >> 8),
                           uint8_t(block_index >> 16), uint8_t(block_index >> 24)};
    blake2b_update(&state, le, sizeof le);
    blake2b_final(&state, out, uint8_t(len));
}

leaf_hasher::leaf_hasher(const blake2b_state& base) : base_(base) {
    const uint32_t pos = base.buflen;
    fast_ = pos + 4 <= BLAKE2B_BLOCKBYTES && pos % 8 <= 4;
    word_ = pos / 8;
    shift_ = 8 * (pos % 8);
    uint8_t block[BLAKE2B_BLOCKBYTES] = {};
    std::memcpy(block, base.buf, pos < 128u ? pos : 128u);
    std::memcpy(m_, block, sizeof m_);        // little-endian message words on this host
    final_counter_ = base.counter + pos + 4;  // the final block counts its own bytes
}

void leaf_hasher::digest(uint32_t block_index, uint8_t* out, uint32_t len) const {
    block_digest(base_, block_index, out, len);
}

void leaf_hasher::digest2(uint32_t index_a, uint32_t index_b, uint8_t* out_a, uint8_t* out_b,
                          uint32_t len) const {
    if (!fast_) {
        digest(index_a, out_a, len);
        digest(index_b, out_b, len);
        return;
    }
    static const compress2_fn compress2 = choose_compress2();
    uint64_t ha[8], hb[8];
    compress2(base_.h, m_, word_, uint64_t(index_a) << shift_, uint64_t(index_b) << shift_,
              final_counter_, ha, hb);
    std::memcpy(out_a, ha, len);
    std::memcpy(out_b, hb, len);
}

}  // namespace plover
