#pragma once

// A thin layer over OpenSSL's libcrypto: random bytes from the operating system, PBKDF2 key
// derivation and a streaming AES-256-GCM cipher. Knows nothing of files or formats.

#include <QByteArray>

#include <memory>

namespace platform::crypto {

inline constexpr int AES_KEY_BYTES = 32;
inline constexpr int GCM_TAG_BYTES = 16;

/// `count` bytes from the operating system's random source. Throws std::runtime_error when the
/// source cannot deliver.
QByteArray random_bytes(int count);

/// PBKDF2 with HMAC-SHA256 over `password` and `salt`: `key_bytes` bytes of key.
/// Throws std::runtime_error when the library fails.
QByteArray pbkdf2_sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                         int key_bytes = AES_KEY_BYTES);

/// AES-256-GCM without associated data, fed in pieces of any size (lengths beyond INT_MAX are
/// split internally), so that data of any length passes through bounded memory.
class AesGcm {
  public:
    enum class Direction { Encrypt, Decrypt };

    /// `key` holds 32 bytes; `nonce` is the initialisation vector (12 bytes as a rule).
    /// Throws std::runtime_error on a bad key length or a library failure.
    AesGcm(Direction direction, const QByteArray& key, const QByteArray& nonce);
    ~AesGcm();
    AesGcm(const AesGcm&) = delete;
    AesGcm& operator=(const AesGcm&) = delete;

    /// Transforms `size` bytes at `data` into `out`, which must have room for `size` bytes (GCM
    /// is a stream mode: every input byte yields one output byte at once). `out` may equal
    /// `data`. Throws std::runtime_error.
    void update(const char* data, qint64 size, char* out);

    /// Encrypting only: ends the stream and returns the 16-byte authentication tag.
    QByteArray finish_encrypt();

    /// Decrypting only: ends the stream and checks `tag`. False when the data or the key does
    /// not match it; the bytes returned by update() must then be thrown away.
    bool finish_decrypt(const QByteArray& tag);

  private:
    struct Context;
    std::unique_ptr<Context> _context;
    Direction _direction;
    bool _finished = false;
};

} // namespace platform::crypto
