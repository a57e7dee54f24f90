// lodwen-wayland-clipboard-holder: keeps Lodwen's report as the clipboard's
// text on a Wayland desktop, while the notice shows and after lodwen has
// ended, until another program copies something. A Wayland selection
// normally needs a window with the keyboard focus and dies with the client
// that set it; the compositor's data-control protocol
// (wlr-data-control-unstable-v1 or ext-data-control-v1) lets this windowless
// client set and keep it. Programs on Xwayland read it through the
// compositor's bridge.
//
// Started by lodwen as holder_process.h describes, with the Wayland display's
// name. Where the compositor offers no data-control protocol (or no seat) it
// ends unanswered, and lodwen sets the clipboard from its own window.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ext-data-control-v1-client-protocol.h"
#include "host/gtk/holder_process.h"
#include "host/posix/descriptor.h"
#include "host/posix/retry.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

using lodwen::ByteBuffer;

// The text types lodwen serves on X11, as Wayland names them, with the
// report's UTF-8 bytes. Xwayland's bridge asks for "text/plain" when an X
// program asks for TEXT, so that one is served too.
constexpr const char* kUtf8Types[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                      "TEXT"};
// X11's STRING is Latin-1, and X programs asking for it through Xwayland's
// bridge get whatever is served under this name: only a report with a
// Latin-1 form may offer it, and then in that form.
constexpr const char* kLatin1Type = "STRING";

using Clock = std::chrono::steady_clock;

// The two protocols carry the same messages under different names.
struct Ext {
  using Manager = ext_data_control_manager_v1;
  using Device = ext_data_control_device_v1;
  using Source = ext_data_control_source_v1;
  using Offered = ext_data_control_offer_v1;
  using DeviceListener = ext_data_control_device_v1_listener;
  using SourceListener = ext_data_control_source_v1_listener;
  static Device* GetDevice(Manager* m, wl_seat* seat) {
    return ext_data_control_manager_v1_get_data_device(m, seat);
  }
  static Source* CreateSource(Manager* m) {
    return ext_data_control_manager_v1_create_data_source(m);
  }
  static void Listen(Device* d, const DeviceListener* l, void* data) {
    ext_data_control_device_v1_add_listener(d, l, data);
  }
  static void Listen(Source* s, const SourceListener* l, void* data) {
    ext_data_control_source_v1_add_listener(s, l, data);
  }
  static void Offer(Source* s, const char* mime) { ext_data_control_source_v1_offer(s, mime); }
  static void SetSelection(Device* d, Source* s) { ext_data_control_device_v1_set_selection(d, s); }
  static void Destroy(Offered* o) { ext_data_control_offer_v1_destroy(o); }
};

struct Wlr {
  using Manager = zwlr_data_control_manager_v1;
  using Device = zwlr_data_control_device_v1;
  using Source = zwlr_data_control_source_v1;
  using Offered = zwlr_data_control_offer_v1;
  using DeviceListener = zwlr_data_control_device_v1_listener;
  using SourceListener = zwlr_data_control_source_v1_listener;
  static Device* GetDevice(Manager* m, wl_seat* seat) {
    return zwlr_data_control_manager_v1_get_data_device(m, seat);
  }
  static Source* CreateSource(Manager* m) {
    return zwlr_data_control_manager_v1_create_data_source(m);
  }
  static void Listen(Device* d, const DeviceListener* l, void* data) {
    zwlr_data_control_device_v1_add_listener(d, l, data);
  }
  static void Listen(Source* s, const SourceListener* l, void* data) {
    zwlr_data_control_source_v1_add_listener(s, l, data);
  }
  static void Offer(Source* s, const char* mime) { zwlr_data_control_source_v1_offer(s, mime); }
  static void SetSelection(Device* d, Source* s) {
    zwlr_data_control_device_v1_set_selection(d, s);
  }
  static void Destroy(Offered* o) { zwlr_data_control_offer_v1_destroy(o); }
};

// One reader's copy: the bytes go out as fast as it reads them, never
// blocking the others or the compositor's events. The pipe's closing is all
// the reader learns of the end, so it closes only once everything is
// written, the reader has gone, or the reader has taken nothing for
// kTransferStall.
struct Transfer {
  lodwen::Descriptor to;
  const ByteBuffer* bytes;
  std::size_t offset;
  Clock::time_point lastProgress;
};

template <class P>
class Holder {
 public:
  Holder(wl_display* display, typename P::Manager* manager, wl_seat* seat, ByteBuffer bytes)
      : display_(display),
        bytes_(std::move(bytes)),
        stringBytes_(lodwen::holder::StringBytes(bytes_, latin1_)) {
    device_ = P::GetDevice(manager, seat);
    P::Listen(device_, &kDeviceListener, this);
    source_ = P::CreateSource(manager);
    P::Listen(source_, &kSourceListener, this);
    for (const char* mime : kUtf8Types) P::Offer(source_, mime);
    if (stringBytes_ != nullptr) P::Offer(source_, kLatin1Type);
  }

  // True once the report is the seat's selection.
  bool TakeSelection() {
    // The device first reports the selection as it stands; ours follows.
    if (wl_display_roundtrip(display_) < 0 || ended_) return false;
    P::SetSelection(device_, source_);
    return wl_display_roundtrip(display_) >= 0 && !ended_;
  }

  // Serves until another program copies (or the compositor goes away), then
  // until the transfers already under way have ended: readers that asked
  // before are owed the whole text, however slowly they read it.
  void Serve() {
    const int displayFd = wl_display_get_fd(display_);
    bool connected = true;
    while ((connected && !ended_) || !transfers_.empty()) {
      DropStalled();
      bool reading = connected;
      while (reading && wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) reading = connected = false;
      }
      if (reading) wl_display_flush(display_);

      // poll passes over a negative descriptor: a lost compositor is not
      // watched any more.
      std::vector<pollfd> waiting{{reading ? displayFd : -1, POLLIN, 0}};
      for (const Transfer& t : transfers_) waiting.push_back({t.to.get(), POLLOUT, 0});
      const int ready = ::poll(waiting.data(), waiting.size(), StallTimeout());
      if (ready < 0) {
        if (reading) wl_display_cancel_read(display_);
        if (errno == EINTR) continue;
        return;
      }
      if (reading) {
        if ((waiting[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
          if (wl_display_read_events(display_) < 0) connected = false;
        } else {
          wl_display_cancel_read(display_);
        }
        if (connected && wl_display_dispatch_pending(display_) < 0) connected = false;
      }
      // Transfers added by this dispatch are not in `waiting`; the next
      // round polls them.
      for (std::size_t i = 1; i < waiting.size(); ++i) {
        if (waiting[i].revents != 0) Write(waiting[i].fd);
      }
    }
  }

  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

 private:
  static Holder& Self(void* data) { return *static_cast<Holder*>(data); }

  static void OnDataOffer(void*, typename P::Device*, typename P::Offered*) {}
  // Offers are other programs' selections, and ours reflected back; the
  // holder never reads them.
  static void OnSelection(void*, typename P::Device*, typename P::Offered* offer) {
    if (offer != nullptr) P::Destroy(offer);
  }
  static void OnFinished(void* data, typename P::Device*) { Self(data).ended_ = true; }

  static void OnSend(void* data, typename P::Source*, const char* mime, int32_t fd) {
    Holder& self = Self(data);
    lodwen::Descriptor to(fd);
    const ByteBuffer* served = self.BytesFor(mime);
    if (self.ended_ || served == nullptr) return;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    self.transfers_.push_back({std::move(to), served, 0, Clock::now()});
  }
  static void OnCancelled(void* data, typename P::Source*) { Self(data).ended_ = true; }

  // Null for a type not offered: a reader may ask for any.
  const ByteBuffer* BytesFor(std::string_view mime) const {
    if (mime == kLatin1Type) return stringBytes_;
    for (const char* served : kUtf8Types) {
      if (mime == served) return &bytes_;
    }
    return nullptr;
  }

  // Writes as much as the reader takes now; closes the descriptor when all
  // is written or the reader is gone.
  void Write(int fd) {
    for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
      if (it->to.get() != fd) continue;
      const ByteBuffer& bytes = *it->bytes;
      bool finished = false;
      for (;;) {
        if (it->offset == bytes.size()) {
          finished = true;
          break;
        }
        const ssize_t n = lodwen::RetryOnEintr(
            [&] { return ::write(fd, bytes.data() + it->offset, bytes.size() - it->offset); });
        if (n > 0) {
          it->offset += static_cast<std::size_t>(n);
          it->lastProgress = Clock::now();
        } else {
          finished = !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
          break;
        }
      }
      if (finished) transfers_.erase(it);  // which closes it
      return;
    }
  }

  // Milliseconds until the transfer that has waited longest runs out of
  // time; without transfers, no limit.
  int StallTimeout() const {
    if (transfers_.empty()) return -1;
    Clock::time_point oldest = transfers_.front().lastProgress;
    for (const Transfer& t : transfers_) oldest = std::min(oldest, t.lastProgress);
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        oldest + lodwen::holder::kTransferStall - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }

  void DropStalled() {
    const Clock::time_point now = Clock::now();
    std::erase_if(transfers_, [&](const Transfer& t) {
      return now - t.lastProgress >= lodwen::holder::kTransferStall;
    });
  }

  static constexpr
      typename P::DeviceListener kDeviceListener{OnDataOffer, OnSelection, OnFinished, OnSelection};
  static constexpr typename P::SourceListener kSourceListener{OnSend, OnCancelled};

  wl_display* display_;
  ByteBuffer bytes_;
  ByteBuffer latin1_;
  const ByteBuffer* stringBytes_;  // null where STRING is not offered
  typename P::Device* device_ = nullptr;
  typename P::Source* source_ = nullptr;
  std::vector<Transfer> transfers_;
  bool ended_ = false;  // another program copied, or the seat went away
};

struct Globals {
  wl_seat* seat = nullptr;
  ext_data_control_manager_v1* ext = nullptr;
  zwlr_data_control_manager_v1* wlr = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  Globals& globals = *static_cast<Globals*>(data);
  const std::string_view offered = interface;
  // Version 1 of each has everything the holder uses.
  if (offered == wl_seat_interface.name && globals.seat == nullptr) {
    globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (offered == ext_data_control_manager_v1_interface.name && globals.ext == nullptr) {
    globals.ext = static_cast<ext_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &ext_data_control_manager_v1_interface, 1));
  } else if (offered == zwlr_data_control_manager_v1_interface.name && globals.wlr == nullptr) {
    globals.wlr = static_cast<zwlr_data_control_manager_v1*>(
        wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1));
  }
}
void OnGlobalRemove(void*, wl_registry*, uint32_t) {}
constexpr wl_registry_listener kRegistryListener{OnGlobal, OnGlobalRemove};

template <class P>
int Hold(wl_display* display, typename P::Manager* manager, wl_seat* seat, ByteBuffer bytes) {
  Holder<P> holder(display, manager, seat, std::move(bytes));
  if (!holder.TakeSelection()) return 1;
  // Ending here gives the selection up again: lodwen has stopped waiting and
  // told the user that the clipboard could not be taken.
  if (!lodwen::holder::Confirm()) return 1;
  holder.Serve();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  lodwen::holder::PrepareProcess();
  ByteBuffer bytes = lodwen::holder::ReadAll(0);
  lodwen::holder::Detach();

  wl_display* display = wl_display_connect(argc > 1 ? argv[1] : nullptr);
  if (display == nullptr) return 1;  // the status pipe closes unanswered
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &kRegistryListener, &globals);
  int status = 1;
  if (wl_display_roundtrip(display) >= 0 && globals.seat != nullptr) {
    // Where the compositor has both, the older protocol: every compositor
    // that offers the standard one still offers it, and it is the one the
    // tests run on (sway, KWin).
    if (globals.wlr != nullptr) {
      status = Hold<Wlr>(display, globals.wlr, globals.seat, std::move(bytes));
    } else if (globals.ext != nullptr) {
      status = Hold<Ext>(display, globals.ext, globals.seat, std::move(bytes));
    }
  }
  wl_display_disconnect(display);
  return status;
}
