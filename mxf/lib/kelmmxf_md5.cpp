// The MD5 message digest of the library, computed by libmd; the context keeps the library's
// own layout and is handed to libmd's context for every step.
#include "mxf/lib/kelmmxf_maker.h"

#include <md5.h>

#include <cstring>

namespace {

// Copies the library's context into a libmd context for one step. The library counts bytes and
// libmd counts bits, so the count is multiplied by 8: 100 bytes become 800.
MD5_CTX toLibmd(const kelmmxf_md5_context* c) {
    MD5_CTX ctx;
    std::memcpy(ctx.state, c->state, sizeof ctx.state);
    ctx.count = c->count * 8;
    std::memcpy(ctx.buffer, c->block, sizeof ctx.buffer);
    return ctx;
}

// Copies a libmd context back, turning bits into bytes. `waiting` is how many bytes sit in the
// partial 64-byte block: 100 bytes leave 36 waiting.
void fromLibmd(kelmmxf_md5_context* c, const MD5_CTX& ctx) {
    std::memcpy(c->state, ctx.state, sizeof c->state);
    c->count = ctx.count / 8;
    c->waiting = c->count % 64;
    std::memcpy(c->block, ctx.buffer, sizeof c->block);
}

}  // namespace

void kelmmxf_md5_init(kelmmxf_md5_context* context) {
    if (context == nullptr) return;
    MD5_CTX ctx;
    MD5Init(&ctx);
    std::memset(context, 0, sizeof *context);
    fromLibmd(context, ctx);
}

// Each update round-trips through libmd, so the library's own layout is the only state kept
// between calls.
void kelmmxf_md5_update(kelmmxf_md5_context* context, const uint8_t* bytes, uint64_t count) {
    if (context == nullptr || (bytes == nullptr && count != 0)) return;
    MD5_CTX ctx = toLibmd(context);
    MD5Update(&ctx, bytes, static_cast<size_t>(count));
    fromLibmd(context, ctx);
}

void kelmmxf_md5_final(kelmmxf_md5_context* context, uint8_t* digest16) {
    if (context == nullptr || digest16 == nullptr) return;
    MD5_CTX ctx = toLibmd(context);
    MD5Final(digest16, &ctx);
    // The context is cleared after the digest is written; a new digest starts with
    // kelmmxf_md5_init.
    std::memset(context, 0, sizeof *context);
}

void kelmmxf_md5_transform(uint32_t* state, const uint8_t* block64) {
    if (state == nullptr || block64 == nullptr) return;
    MD5Transform(state, block64);
}
