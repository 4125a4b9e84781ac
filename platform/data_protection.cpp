#include "data_protection.h"

#include "write_all.h"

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

enum class KeyFile { Read, Missing, Unreadable, OtherSize };

KeyFile ReadKeyFile(int fd, Key &key) {
  std::size_t done = 0;
  while (done < key.size()) {
    const ssize_t n = ::read(fd, key.data() + done, key.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return KeyFile::Unreadable;
    if (n == 0)
      return KeyFile::OtherSize;
    done += static_cast<std::size_t>(n);
  }
  unsigned char extra;
  return ::read(fd, &extra, 1) == 0 ? KeyFile::Read : KeyFile::OtherSize;
}

KeyFile LoadKey(Key &key) {
  const int fd = ::open(UserKeyPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0)
    return errno == ENOENT ? KeyFile::Missing : KeyFile::Unreadable;
  const KeyFile state = ReadKeyFile(fd, key);
  ::close(fd);
  return state;
}

// Writes a new key beside the key file and puts it in place whole, so no reader ever sees part of a key: a
// missing key file is created by a link that fails when another process made one meanwhile, a key file of
// another size is replaced by a rename. Either way the key that ends up in the file is the one used.
bool CreateKey(Key &key, bool replace) {
  const std::string config = ConfigHome();
  ::mkdir(config.c_str(), 0700);
  ::mkdir((config + "/quirevane").c_str(), 0700);
  const std::string path = UserKeyPath();
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC); // mode 0600
  if (fd < 0)
    return false;
  Key fresh;
  randombytes_buf(fresh.data(), fresh.size());
  bool ok = WriteAll(fd, fresh.data(), fresh.size());
  sodium_memzero(fresh.data(), fresh.size());
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  if (ok && replace)
    ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  else if (ok)
    ok = ::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
  ::unlink(temporary.c_str());
  return ok && LoadKey(key) == KeyFile::Read;
}

bool SodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

} // namespace

std::string UserKeyPath() { return ConfigHome() + "/quirevane/user.key"; }

std::optional<std::string> ProtectData(const std::string &clearText) {
  KeyHolder holder;
  if (!SodiumReady())
    return std::nullopt;
  const KeyFile state = LoadKey(holder.key);
  if (state == KeyFile::Unreadable ||
      (state != KeyFile::Read && !CreateKey(holder.key, state == KeyFile::OtherSize)))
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
  if (LoadKey(holder.key) != KeyFile::Read) // no key yet: nothing can have been protected for this user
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
