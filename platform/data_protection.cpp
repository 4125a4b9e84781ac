#include "data_protection.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qv {
namespace {

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope, so it does not linger on the stack.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

std::string ConfigHome() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/')
    return xdg;
  const char *home = std::getenv("HOME");
  return std::string(home && *home ? home : "") + "/.config";
}

bool ReadExactly(int fd, unsigned char *data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<std::size_t>(n);
  }
  unsigned char extra;
  return ::read(fd, &extra, 1) == 0; // a key file of another length is not ours
}

bool LoadKey(Key &key) {
  const int fd = ::open(UserKeyPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return false;
  const bool ok = ReadExactly(fd, key.data(), key.size());
  ::close(fd);
  return ok;
}

// Creates the key file exclusively; when another process won the race, its key is read instead.
bool CreateKey(Key &key) {
  const std::string config = ConfigHome();
  ::mkdir(config.c_str(), 0700);
  ::mkdir((config + "/quirevane").c_str(), 0700);
  const std::string path = UserKeyPath();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return errno == EEXIST && LoadKey(key);
  randombytes_buf(key.data(), key.size());
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < key.size()) {
    const ssize_t n = ::write(fd, key.data() + done, key.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    ok = n > 0;
    if (ok)
      done += static_cast<std::size_t>(n);
  }
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (!ok)
    ::unlink(path.c_str());
  return ok;
}

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

} // namespace

std::string UserKeyPath() { return ConfigHome() + "/quirevane/user.key"; }

std::optional<std::string> ProtectData(const std::string &clearText) {
  KeyHolder holder;
  if (!SodiumReady() || !(LoadKey(holder.key) || CreateKey(holder.key)))
    return std::nullopt;

  std::vector<unsigned char> blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clearText.size());
  unsigned char *nonce = blob.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(blob.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char *>(clearText.data()), clearText.size(), nonce,
                        holder.key.data());

  std::string text(sodium_base64_encoded_len(blob.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), blob.data(), blob.size(), sodium_base64_VARIANT_ORIGINAL);
  text.resize(text.size() - 1); // the encoder's terminating zero
  return text;
}

std::optional<std::string> UnprotectData(const std::string &blob) {
  if (!SodiumReady() || blob.empty())
    return std::nullopt;
  std::vector<unsigned char> bytes(blob.size());
  std::size_t length = 0;
  const char *end = nullptr;
  if (sodium_base642bin(bytes.data(), bytes.size(), blob.data(), blob.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != blob.data() + blob.size())
    return std::nullopt;
  if (length < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    return std::nullopt;

  KeyHolder holder;
  if (!LoadKey(holder.key)) // no key yet: nothing can have been protected for this user
    return std::nullopt;
  const std::size_t cipherLength = length - crypto_secretbox_NONCEBYTES;
  std::string clear(cipherLength - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(clear.data()),
                                 bytes.data() + crypto_secretbox_NONCEBYTES, cipherLength, bytes.data(),
                                 holder.key.data()) != 0)
    return std::nullopt;
  return clear;
}

} // namespace qv
