/*
 * Keeps two trees of keys in memory for the whole process, one for each root, and answers look-ups
 * from them. Every public method holds the store's lock while it touches the trees. The reading
 * methods walk down a path with Find, which stops at the first missing name; the injecting ones
 * use Make, which adds what is missing. Names and values are copied out under the lock, so no
 * caller keeps a pointer into a tree.
 */
#include "platform/Registry.h"

#include <memory>
#include <mutex>
#include <utility>

namespace plat {

namespace {

// A node that owns its subkeys. The Name of a root stays empty and is not compared, since a
// look-up starts at the root's children.
struct Key {
  UnicodeString Name;
  std::vector<std::unique_ptr<Key>> Children;  // in the order they were made
  std::vector<std::pair<UnicodeString, UnicodeString>> Values;

  Key* Child(std::u16string_view name) const
  {
    for (const auto& c : Children)
      if (SameText(c->Name, name)) return c.get();
    return nullptr;
  }
};

struct Store {
  std::mutex Lock;
  Key Roots[2];
};

// Built on the first call, so it can be used during the start-up of other files too.
Store& TheStore()
{
  static Store store;
  return store;
}

// The parts are views into path, which must outlive them. Empty names are dropped: "\A\\B\" gives
// "A" and "B", and an empty path gives no parts, which makes Find and Make answer the root itself.
std::vector<std::u16string_view> SplitPath(std::u16string_view path)
{
  std::vector<std::u16string_view> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

Key* Find(Key& root, std::u16string_view path)
{
  Key* k = &root;
  for (auto part : SplitPath(path)) {
    k = k->Child(part);
    if (!k) return nullptr;
  }
  return k;
}

Key* Make(Key& root, std::u16string_view path)
{
  Key* k = &root;
  for (auto part : SplitPath(path)) {
    Key* c = k->Child(part);
    if (!c) {
      k->Children.push_back(std::make_unique<Key>());
      c = k->Children.back().get();
      // The spelling of the first maker stays: making "ABC" after "abc" finds the existing key.
      c->Name = UnicodeString(part);
    }
    k = c;
  }
  return k;
}

Key& RootOf(Store& s, RegistryRoot root) { return s.Roots[root == RegistryRoot::CurrentUser ? 0 : 1]; }

}  // namespace

bool Registry::KeyExists(RegistryRoot root, std::u16string_view keyPath)
{
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.Lock);
  return Find(RootOf(s, root), keyPath) != nullptr;
}

bool Registry::SubKeyNames(RegistryRoot root, std::u16string_view keyPath, std::vector<UnicodeString>& names)
{
  names.clear();
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.Lock);
  const Key* k = Find(RootOf(s, root), keyPath);
  if (!k) return false;
  for (const auto& c : k->Children) names.push_back(c->Name);
  return true;
}

bool Registry::ReadString(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                          UnicodeString& value)
{
  // The caller's value is written only when the name is found, so a default put there beforehand
  // survives a false answer.
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.Lock);
  const Key* k = Find(RootOf(s, root), keyPath);
  if (!k) return false;
  for (const auto& v : k->Values) {
    if (SameText(v.first, valueName)) {
      value = v.second;
      return true;
    }
  }
  return false;
}

void Registry::InjectKey(RegistryRoot root, std::u16string_view keyPath)
{
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.Lock);
  Make(RootOf(s, root), keyPath);
}

void Registry::InjectString(RegistryRoot root, std::u16string_view keyPath, std::u16string_view valueName,
                            std::u16string_view value)
{
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.Lock);
  Key* k = Make(RootOf(s, root), keyPath);
  for (auto& v : k->Values) {
    if (SameText(v.first, valueName)) {
      v.second = UnicodeString(value);
      return;
    }
  }
  k->Values.emplace_back(UnicodeString(valueName), UnicodeString(value));
}

void Registry::ClearInjected()
{
  Store& s = TheStore();
  std::lock_guard<std::mutex> guard(s.Lock);
  // The roots themselves remain, so an empty path still names an existing key.
  for (auto& r : s.Roots) {
    r.Children.clear();
    r.Values.clear();
  }
}

}  // namespace plat
