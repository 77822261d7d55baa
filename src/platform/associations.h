#pragma once
// Read-only file associations, shaped as the launcher walks them: open a key
// under the root (an extension such as ".txt", or a file type name), read
// its default value, open a sub-key such as "shell\open\command", close.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestrino {

class AssociationStore {
 public:
  using Key = std::uint64_t;
  static constexpr Key root = 0;  ///< the root of all associations; never closed

  virtual ~AssociationStore() = default;

  /// Opens `path` (parts joined by "\") under `parent`; nothing when absent.
  virtual std::optional<Key> open_key(Key parent, const std::string& path) = 0;
  /// The key's default value; nothing when it has none.
  virtual std::optional<std::string> default_value(Key key) = 0;
  /// Releases a key that open_key returned.
  virtual void close_key(Key key) = 0;
};

/// Associations from the freedesktop databases through GIO: an extension's
/// key gives its MIME type; under a type, "shell\open\command" gives the
/// default application's command line with the program as a full path and
/// its file field code written "%1". No editor is named ("shell\edit\command"
/// is absent).
std::unique_ptr<AssociationStore> make_desktop_association_store();

/// Keys and values set by hand, for tests: counts every open and close.
class MemoryAssociationStore : public AssociationStore {
 public:
  /// Adds the key at full `path` (e.g. "txtfile\shell\open\command"), with a
  /// default value or none.
  void add(const std::string& path, std::optional<std::string> value);

  std::optional<Key> open_key(Key parent, const std::string& path) override;
  std::optional<std::string> default_value(Key key) override;
  void close_key(Key key) override;

  int opened() const { return opened_; }
  int closed() const { return closed_; }
  /// Keys opened and not yet closed.
  std::size_t open_count() const { return open_.size(); }
  /// Full paths of the keys closed, in order.
  const std::vector<std::string>& close_order() const { return close_order_; }

 private:
  std::map<std::string, std::optional<std::string>> keys_;
  std::map<Key, std::string> open_;
  std::vector<std::string> close_order_;
  Key next_ = 1;
  int opened_ = 0;
  int closed_ = 0;
};

}  // namespace kestrino
