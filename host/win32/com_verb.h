// Explorer's verb 「Lodwen で検索」, served by Lodwen.exe itself as a COM
// local server: Explorer creates the verb's class out of process and hands
// it the whole selection as a data object (the verb's "DropTarget" method),
// so no command line limits how many files it holds. The selection then
// becomes the run's arguments, and the run is the command line's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/host.h"
#include "core/texts.h"

namespace lodwen::com {

// The verb's class, which the installer registers too.
inline constexpr wchar_t kClassId[] = L"{66CE4F8B-A6D5-415D-B624-EA52EC0C5C47}";

// How the program was started, from every item of its command line (its own
// name first). Only a line of exactly one switch is one, in any case:
// "-Embedding" or "/Embedding" (COM starting the server), "/register" or
// "/unregister" (the verb for the current user). Anything else is the run
// it always was.
enum class Start { kRun, kServe, kRegister, kUnregister };
Start StartOf(const std::vector<Bytes>& items);

// The server for one invocation. It offers the verb's class to one client
// only (REGCLS_SINGLEUSE: COM starts a process of its own for the next
// invocation, so a second selection never meets this one), and keeps COM up
// for the rest of the process, so that the client's last calls are answered
// while the run goes on.
class VerbServer {
 public:
  VerbServer() = default;
  VerbServer(const VerbServer&) = delete;
  VerbServer& operator=(const VerbServer&) = delete;
  ~VerbServer();

  // Every name of the dropped selection, in the data object's order; empty
  // when none came: the class could not be offered, the client left without
  // dropping, or nothing came within two minutes.
  std::vector<std::wstring> Receive();

 private:
  bool started_ = false;
};

// The selection as the run's arguments: each name becomes its bytes exactly
// as the same name on the command line does (win32::NameBytes: the code
// page's bytes, or a stand-in keeping the exact UTF-16 name); the settings
// file is the one the command line's run reads.
class SelectionEnvironment final : public Environment {
 public:
  SelectionEnvironment(Environment& commandLine, std::vector<std::wstring> names)
      : commandLine_(commandLine), names_(std::move(names)) {}
  std::vector<Bytes> Arguments() override;
  Bytes SettingsFilePath() override { return commandLine_.SettingsFilePath(); }

 private:
  Environment& commandLine_;
  std::vector<std::wstring> names_;
};

// Adds the verb for the current user (HKCU\Software\Classes only: the class
// started as `program`, the verb on every file with `caption` and the
// program's icon), or removes it. False when the registry refused; a failed
// registration leaves nothing of itself behind.
bool RegisterVerb(const std::wstring& program, const std::wstring& caption);
bool UnregisterVerb();

// "/register" and "/unregister": the verb for the running executable, with
// the notice that says so, or the error box; the exit status (0, or 1 when
// the registry refused).
int ChangeRegistration(bool add, Desktop& desktop, const Texts& texts);

}  // namespace lodwen::com
