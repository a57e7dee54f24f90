#include "app/run_control.h"

#include <exception>
#include <new>
#include <utility>

#include "search/read_ahead.h"
#include "search/report.h"
#include "search/search_progress.h"
#include "settings/settings_file.h"

namespace lodwen {
namespace {

void ShowError(Desktop& desktop, std::string_view message) {
  desktop.ShowErrorBox(ErrorBoxText(message));
}

}  // namespace

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') text += '.';
  return text;
}

std::string ApplicationTitle(std::string_view executablePath, LeadBytePredicate isLead) {
  std::string_view name = executablePath.substr(LastSeparator(executablePath, "\\/:", isLead));
  std::string title;
  for (std::size_t i = 0; i < name.size();) {
    const auto c = static_cast<unsigned char>(name[i]);
    if (c == '.') break;
    if (isLead(c) && i + 1 < name.size()) {
      title.append(name.substr(i, 2));
      i += 2;
      continue;
    }
    const bool first = i == 0;
    title += static_cast<char>(!first && c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    ++i;
  }
  return title;
}

// Errors of the program carry their text; anything else (memory exhausted by
// a huge report, say) is still shown rather than ending the process, but in
// the program's words: a library's what() is English, and names a type
// ("std::bad_alloc") rather than what went wrong for the user.
void RunHandler(Desktop& desktop, const Texts& texts, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Error& error) {
    ShowError(desktop, error.what());
  } catch (const std::bad_alloc&) {
    ShowError(desktop, texts.outOfMemory);
  } catch (...) {
    ShowError(desktop, texts.unexpectedError);
  }
}

void MainForm::FormCreate() {
  RunHandler(host_.desktop, host_.texts, [this] {
    const std::string path = host_.environment.SettingsFilePath();
    held_.Set(LoadSettings(path, host_.profile));
    const std::vector<Bytes> arguments = host_.environment.Arguments();
    if (arguments.empty()) return;
    RunBatch(arguments);
  });
}

void MainForm::RunBatch(const std::vector<Bytes>& arguments) {
  SearchSettings settings = held_.Get();
  Report report;
  SearchProgress progress(arguments.size());
  try {
    host_.desktop.RunSearch(progress, [&] {
      // Within the search, so that its threads are joined and its files
      // closed before the run's end is shown.
      ReadAheadFiles ahead(host_.files, arguments, &progress);
      ProgressFiles files(ahead, progress);
      report = BuildReport(settings, arguments, files, host_.texts.reportHeader, host_.encodings);
    });
    // A stop asked after the last read (a slow close, say) met no read to
    // throw; it still comes before the clipboard is touched, so it wins.
    progress.ThrowIfStopped();
  } catch (const Cancelled&) {
    // The user's own stop: nothing to show, and the clipboard left alone.
    host_.desktop.RequestEndStopped();
    return;
  } catch (...) {
    held_.Set(settings);  // the folded key stays held, as the window will show
    throw;
  }
  held_.Set(settings);
  HandOver(std::move(report));
  host_.desktop.ShowNotice(Bytes(host_.texts.batchDone));
  host_.desktop.RequestEnd();
}

void MainForm::HandOver(Report report) {
  if (report.utf16) {
    host_.desktop.PutClipboardTextAndUnicode(std::move(report.text), std::move(*report.utf16));
  } else {
    host_.desktop.PutClipboardText(std::move(report.text));
  }
}

void MainForm::Button1Click() {
  host_.desktop.ShowNotice(Bytes(host_.texts.settingsDone));
  SaveSettings(host_.environment.SettingsFilePath(), held_.Get(), host_.profile,
               host_.texts.cannotWrite);
  host_.desktop.RequestEnd();
}

}  // namespace lodwen
