/*
 * Turns libcrypto calls into C++ functions whose failures throw, carrying OpenSSL's own error
 * text. random_bytes reads the kernel's source on Unix and OpenSSL's generator elsewhere, and
 * pbkdf2_sha256 is a single library call. AesGcm keeps its cipher context behind a private struct
 * and is built for one direction. It is fed with update() any number of times and closed by one
 * finish call of its own direction. After that, update() and both finish calls throw
 * std::logic_error.
 */
#include "platform/crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QString>

#include <algorithm>
#include <climits>
#include <stdexcept>

#if defined(Q_OS_UNIX)
#include <cerrno>
#include <sys/random.h>
#include <unistd.h>
#endif

namespace platform::crypto {

namespace {

// Takes only the oldest queued OpenSSL error for the message, then clears the whole queue so that
// a later failure does not report this one's leftovers.
[[noreturn]] void fail(const char* what)
{
    char detail[256] = {};
    ERR_error_string_n(ERR_get_error(), detail, sizeof detail);
    ERR_clear_error();
    throw std::runtime_error(std::string(what) + ": " + detail);
}

// OpenSSL takes int lengths; larger pieces are fed in slices of this size.
constexpr qint64 SLICE = qint64(1) << 30;

} // namespace

QByteArray random_bytes(int count)
{
    if (count < 0)
        throw std::invalid_argument("random_bytes: negative count");
    // Uninitialized skips the zero fill, since every byte is written below; a count of 0 gives an
    // empty array without touching either source.
    QByteArray bytes(count, Qt::Uninitialized);
#if defined(Q_OS_UNIX)
    // getentropy() reads the kernel's random source directly and delivers at most 256 bytes a call.
    for (int offset = 0; offset < count;) {
        // Slices of at most 256 bytes: a request for 600 bytes is read as 256, 256 and 88.
        const int piece = std::min(256, count - offset);
        if (getentropy(bytes.data() + offset, std::size_t(piece)) != 0) {
            // An interrupted call retries the same slice, because offset has not moved yet.
            if (errno == EINTR)
                continue;
            throw std::runtime_error("the system's random source failed");
        }
        offset += piece;
    }
#else
    // Elsewhere OpenSSL's generator, which draws its seed from the system's source and fails
    // rather than deliver weak bytes.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1)
        fail("RAND_bytes");
#endif
    return bytes;
}

QByteArray pbkdf2_sha256(const QByteArray& password, const QByteArray& salt, int iterations, int key_bytes)
{
    // The key buffer is sized to key_bytes up front and filled in place by the library.
    QByteArray key(key_bytes, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                          reinterpret_cast<const unsigned char*>(salt.constData()), int(salt.size()), iterations,
                          EVP_sha256(), key_bytes, reinterpret_cast<unsigned char*>(key.data())) != 1)
        fail("PBKDF2");
    return key;
}

// Owns the OpenSSL context, so it is freed even when the constructor throws after allocating it,
// because _context is already built by then.
struct AesGcm::Context {
    EVP_CIPHER_CTX* ctx = nullptr;
    ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

// Initialises in two steps: the cipher alone first, so that the nonce length can be set before key
// and nonce are loaded, since GCM assumes 12 bytes unless told otherwise.
AesGcm::AesGcm(Direction direction, const QByteArray& key, const QByteArray& nonce)
    : _context(std::make_unique<Context>()), _direction(direction)
{
    if (key.size() != AES_KEY_BYTES)
        throw std::invalid_argument("AES-256-GCM needs a 32-byte key");
    if (nonce.isEmpty())
        throw std::invalid_argument("AES-256-GCM needs a nonce");
    _context->ctx = EVP_CIPHER_CTX_new();
    if (!_context->ctx)
        fail("EVP_CIPHER_CTX_new");
    auto* ctx = _context->ctx;
    const bool encrypt = direction == Direction::Encrypt;
    // Both init functions share one signature, so one function pointer serves both directions.
    const auto init = encrypt ? EVP_EncryptInit_ex : EVP_DecryptInit_ex;
    if (init(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1)
        fail("AES-256-GCM init");
    if (EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(nonce.size()), nullptr) != 1)
        fail("AES-256-GCM nonce length");
    if (init(ctx, nullptr, nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
             reinterpret_cast<const unsigned char*>(nonce.constData())) != 1)
        fail("AES-256-GCM key");
}

AesGcm::~AesGcm() = default;

void AesGcm::update(const char* data, qint64 size, char* out)
{
    if (_finished)
        throw std::logic_error("AES-256-GCM stream already finished");
    auto* target = reinterpret_cast<unsigned char*>(out);
    const auto* source = reinterpret_cast<const unsigned char*>(data);
    for (qint64 offset = 0; offset < size;) {
        // Each slice goes through in one library call: 3 GiB of input takes three calls of 1 GiB
        // each.
        const int piece = int(std::min(SLICE, size - offset));
        int produced = 0;
        const int ok = _direction == Direction::Encrypt
                           ? EVP_EncryptUpdate(_context->ctx, target + offset, &produced, source + offset, piece)
                           : EVP_DecryptUpdate(_context->ctx, target + offset, &produced, source + offset, piece);
        // produced must equal piece: GCM gives one output byte per input byte at once, so any
        // held-back output counts as failure.
        if (ok != 1 || produced != piece)
            fail("AES-256-GCM update");
        offset += piece;
    }
}

QByteArray AesGcm::finish_encrypt()
{
    if (_direction != Direction::Encrypt || _finished)
        throw std::logic_error("finish_encrypt on a decrypting or finished stream");
    // Marked finished before the final call, so a throw below still leaves the stream closed.
    _finished = true;
    // GCM's final step yields no bytes; the buffer only gives the call room.
    unsigned char rest[32];
    int produced = 0;
    if (EVP_EncryptFinal_ex(_context->ctx, rest, &produced) != 1 || produced != 0)
        fail("AES-256-GCM final");
    QByteArray tag(GCM_TAG_BYTES, Qt::Uninitialized);
    if (EVP_CIPHER_CTX_ctrl(_context->ctx, EVP_CTRL_GCM_GET_TAG, GCM_TAG_BYTES, tag.data()) != 1)
        fail("AES-256-GCM tag");
    return tag;
}

bool AesGcm::finish_decrypt(const QByteArray& tag)
{
    if (_direction != Direction::Decrypt || _finished)
        throw std::logic_error("finish_decrypt on an encrypting or finished stream");
    _finished = true;
    // A tag of the wrong length is a failed check rather than an exception, and the stream is
    // closed all the same.
    if (tag.size() != GCM_TAG_BYTES)
        return false;
    QByteArray expected = tag; // the control call takes a non-const pointer
    if (EVP_CIPHER_CTX_ctrl(_context->ctx, EVP_CTRL_GCM_SET_TAG, GCM_TAG_BYTES, expected.data()) != 1)
        fail("AES-256-GCM tag");
    unsigned char rest[32];
    int produced = 0;
    const bool ok = EVP_DecryptFinal_ex(_context->ctx, rest, &produced) == 1;
    // A mismatching tag makes the final call fail and queue an OpenSSL error; clearing it keeps
    // that error out of a later fail() message.
    ERR_clear_error();
    return ok;
}

} // namespace platform::crypto
