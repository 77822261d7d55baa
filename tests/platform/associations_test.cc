/*
 * Checks the association store that the launcher reads through: a memory store that knows only the
 * key paths added to it and counts opens and closes, and a desktop-backed store that turns an
 * extension into a MIME type and a type's default program into a quoted "shell\open\command"
 * string. A type key is opened from the root, then its command subkey; both must be closed. The
 * last test runs Open_with_associated over that store and a program starter, with a fake desktop
 * recording the arguments the program receives.
 */
#include "platform/associations.h"

#include <gtest/gtest.h>

#include "output/launcher.h"
#include "platform/fake_desktop.h"
#include "platform/program_starter.h"

namespace kestrino {
namespace {

using Key = AssociationStore::Key;

// open_key succeeds only for a path exactly as added, so neither "txtfile" nor "shell" under
// ".txt" exists. Of the three open_key calls only one succeeds, and opened() counts just that one.
TEST(MemoryAssociationStoreTest, OpensSubKeysAndCountsCloses) {
  MemoryAssociationStore store;
  store.add(".txt", "txtfile");
  store.add("txtfile\\shell\\open\\command", "p.exe %1");
  const std::optional<Key> ext = store.open_key(AssociationStore::root, ".txt");
  ASSERT_TRUE(ext);
  EXPECT_EQ(store.default_value(*ext), "txtfile");
  EXPECT_FALSE(store.open_key(AssociationStore::root, "txtfile"));  // only added paths exist
  EXPECT_FALSE(store.open_key(*ext, "shell"));
  store.close_key(*ext);
  EXPECT_EQ(store.opened(), 1);
  EXPECT_EQ(store.closed(), 1);
  EXPECT_EQ(store.open_count(), 0u);
}

// GIO reads the desktop's folders once: every test of the desktop store
// shares one fake desktop made before the first GIO call.
class DesktopAssociationsTest : public ::testing::Test {
 protected:
  // One default per command form: a plain %f, a quoted word with %U and %i, an escaped %% with %u,
  // no field code, an escaped quote inside a quoted word, and a program that cannot be found.
  static void SetUpTestSuite() {
    desktop_ = new FakeDesktop;
    desktop_->set_default("text/plain", desktop_->recorder() + " %f");
    desktop_->set_default("application/x-kestrino-a", desktop_->recorder() + " --flag \"a b\" %U %i");
    desktop_->set_default("application/x-kestrino-b", "sh -c true 100%% %u");
    desktop_->set_default("application/x-kestrino-c", desktop_->recorder());
    desktop_->set_default("application/x-kestrino-d", desktop_->recorder() + " \"say \\\"hi\\\"\" %f");
    desktop_->set_default("application/x-kestrino-e", "no-such-program-here %f");
  }
  static void TearDownTestSuite() { delete desktop_; }

  // The open command of `type` as the launcher reads it, every key closed.
  static std::optional<std::string> open_command(AssociationStore& store, const std::string& type) {
    // The edit verb is never given, so only the open command is read; the command key is closed
    // before the type key it was opened under.
    const std::optional<Key> type_key = store.open_key(AssociationStore::root, type);
    if (!type_key) return std::nullopt;
    EXPECT_FALSE(store.open_key(*type_key, "shell\\edit\\command"));
    const std::optional<Key> command_key = store.open_key(*type_key, "shell\\open\\command");
    std::optional<std::string> command;
    if (command_key) {
      command = store.default_value(*command_key);
      store.close_key(*command_key);
    }
    store.close_key(*type_key);
    return command;
  }

  static FakeDesktop* desktop_;
};

FakeDesktop* DesktopAssociationsTest::desktop_ = nullptr;

TEST_F(DesktopAssociationsTest, ExtensionGivesTheMimeType) {
  const auto store = make_desktop_association_store();
  const struct {
    const char* extension;
    std::optional<std::string> type;
  } cases[] = {
      {".txt", "text/plain"}, {".zzqqxx", std::nullopt}, {"txt", std::nullopt}, {".", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<Key> key = store->open_key(AssociationStore::root, c.extension);
    ASSERT_EQ(key.has_value(), c.type.has_value()) << c.extension;
    if (!key) continue;
    EXPECT_EQ(store->default_value(*key), c.type);
    store->close_key(*key);
  }
}

TEST_F(DesktopAssociationsTest, DefaultApplicationGivesTheOpenCommand) {
  const auto store = make_desktop_association_store();
  // The program path comes back quoted; %f, %u and %U each become a quoted "%1", %i is dropped and
  // %% becomes %. A bare "sh" is resolved to its full path. With no field code, as in
  // x-kestrino-c, no "%1" is added.
  const std::string rec = "\"" + desktop_->recorder() + "\"";
  const std::string sh = "\"" + find_executable("sh") + "\"";
  const struct {
    const char* type;
    std::optional<std::string> command;
  } cases[] = {
      {"text/plain", rec + " \"%1\""},
      {"application/x-kestrino-a", rec + " --flag \"a b\" \"%1\""},
      {"application/x-kestrino-b", sh + " -c true 100% \"%1\""},
      {"application/x-kestrino-c", rec},
      {"application/x-kestrino-d", std::nullopt},  // a quote inside a word cannot be said
      {"application/x-kestrino-e", std::nullopt},  // its program is missing
      {"application/octet-stream", std::nullopt},
      {"not a type", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(open_command(*store, c.type), c.command) << c.type;
}

TEST_F(DesktopAssociationsTest, LauncherHandsTheFileOverAsOneArgument) {
  const auto store = make_desktop_association_store();
  const auto starter = make_program_starter();
  std::string question;
  const auto yes = [&](const std::string& q, const std::string&) {
    question = q;
    return true;
  };
  // A space, quotes, a semicolon and a leading dash must all reach the program as one argument; a
  // name starting with '-' arrives as "./-dash first" so it cannot be read as an option.
  for (const std::string name : {"/tmp/mots.txt", "/tmp/liste des \"mots\"; -x", "-dash first"}) {
    EXPECT_TRUE(Open_with_associated(yes, nullptr, *store, *starter, ".txt", name)) << name;
    const std::string expected = name[0] == '-' ? "./" + name : name;
    EXPECT_EQ(desktop_->recorded_args(), std::vector<std::string>{expected}) << name;
  }
  // Every call asks, and the question names the MIME type the store gave for ".txt", not the
  // extension.
  EXPECT_EQ(question, "Voulez-vous ouvrir ce fichier avec le logiciel associé : \"text/plain\" ?");
}

}  // namespace
}  // namespace kestrino
