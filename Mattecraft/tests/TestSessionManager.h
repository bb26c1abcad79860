// A small XSMP session manager on libSM/libICE for the tests: it listens on a local ICE socket only,
// registers every client that connects, and sends what a desktop's session manager sends at a logout.
// libSM runs on the manager's own thread; the test's requests are handed to it through a pipe.
#pragma once

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Runs the manager side of the X session protocol inside a test process, so a test can register
// clients, ask them to save and end them. The constructor opens the sockets and starts a thread
// that polls a wake-up pipe, the listeners and the accepted connections. Requests travel from the
// test to that thread as queued functions; answers come back through libSM callbacks that update
// counters under a shared lock and signal a condition variable. A client needs Address() in its
// environment before it starts, and WaitRegistered should succeed before SaveYourself, which
// counts only the clients registered when it runs.
extern "C" int _IceTransNoListen(const char* protocol);

namespace mctest {

class TestSessionManager {
 public:
  TestSessionManager() {
    IceSetIOErrorHandler([](IceConn) {});  // the default handler ends the process
    // Takes effect only before IceListenForConnections, which would otherwise open network sockets
    // too.
    for (const char* protocol : {"tcp", "inet", "inet6"}) _IceTransNoListen(protocol);
    char error[256] = "";
    if (!SmsInitialize("mctest", "1.0", &NewClient, this, &AnyHost, sizeof error, error)) return;
    int count = 0;
    if (!IceListenForConnections(&count, &listeners_, sizeof error, error)) return;
    listenerCount_ = count;
    for (int i = 0; i < count; ++i) {
      IceSetHostBasedAuthProc(listeners_[i], &AnyHost);
      char* id = IceGetListenConnectionString(listeners_[i]);
      // Keeps the first address that begins with "local/"; one beginning with "unix/" is passed
      // over. The string belongs to the caller, hence the free.
      if (id && std::string(id).rfind("local/", 0) == 0 && address_.empty()) address_ = id;
      free(id);
    }
    if (address_.empty() || pipe(wake_) != 0) return;
    thread_ = std::thread([this] { Run(); });
  }

  ~TestSessionManager() {
    // The stop flag is set by a posted task, so poll wakes and the loop ends after its current
    // pass. The join comes before the pipe and listeners are released because the thread still
    // uses them.
    if (thread_.joinable()) {
      Post([this] { stop_ = true; });
      thread_.join();
    }
    if (wake_[0] >= 0) {
      close(wake_[0]);
      close(wake_[1]);
    }
    if (listeners_) IceFreeListenObjs(listenerCount_, listeners_);
  }

  // The value of SESSION_MANAGER for a client; empty when the manager could not start.
  const std::string& Address() const { return address_; }

  bool WaitRegistered(std::chrono::seconds limit) {
    std::unique_lock<std::mutex> guard(lock_);
    return changed_.wait_for(guard, limit, [this] { return !clients_.empty(); });
  }

  // Sends SaveYourself to every client and waits for their SaveYourselfDone; false when one did not
  // answer in time. success: what the last answer said.
  bool SaveYourself(int saveType, bool shutdown, int interactStyle, std::chrono::seconds limit, bool* success) {
    // Set on the manager's thread, under the same lock as the sends, so no answer can be counted
    // in between. With done_ at 3 and 2 clients it becomes 5.
    size_t expected = 0;
    Post([&, this] {
      std::lock_guard<std::mutex> guard(lock_);
      expected = done_ + clients_.size();
      for (SmsConn client : clients_) SmsSaveYourself(client, saveType, shutdown, interactStyle, False);
    });
    std::unique_lock<std::mutex> guard(lock_);
    // Until the task has run, expected is 0 and done_ >= expected holds at once; posted_ ==
    // handled_ rules that out. With no clients this returns true as soon as the task is handled,
    // and success then carries the earlier value, false at first.
    bool answered = changed_.wait_for(guard, limit, [&] { return posted_ == handled_ && done_ >= expected; });
    if (success) *success = lastSuccess_;
    return answered;
  }

  // Only queues the request: it returns before the message is sent and does not wait for clients
  // to leave.
  void Die() {
    Post([this] {
      for (SmsConn client : Clients()) SmsDie(client);
    });
  }
  void ShutdownCancelled() {
    Post([this] {
      for (SmsConn client : Clients()) SmsShutdownCancelled(client);
    });
  }
  // How often a client asked to interact, and whether one cancelled the shutdown.
  int Interactions() {
    std::lock_guard<std::mutex> guard(lock_);
    return interactions_;
  }

 private:
  static Bool AnyHost(char*) { return True; }

  template <typename T>
  static void Forget(std::vector<T>& items, T item) {
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
  }

  // Called by libSM when a client sets up the session protocol. Each callback named in the mask
  // has to be filled in, along with its manager_data, which carries this object back to the static
  // functions.
  static Status NewClient(SmsConn conn, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client.callback = [](SmsConn c, SmPointer d, char* previous) -> Status {
      // A client that resumes a session brings its previous ID, which is accepted unchecked;
      // otherwise a new one is made. Either string is owned here and freed after the reply.
      char* id = previous ? previous : SmsGenerateClientID(c);
      SmsRegisterClientReply(c, id);
      free(id);
      auto* self = static_cast<TestSessionManager*>(d);
      {
        std::lock_guard<std::mutex> guard(self->lock_);
        self->clients_.push_back(c);
      }
      self->changed_.notify_all();
      return 1;
    };
    callbacks->register_client.manager_data = data;
    callbacks->interact_request.callback = [](SmsConn c, SmPointer d, int) {
      auto* self = static_cast<TestSessionManager*>(d);
      std::lock_guard<std::mutex> guard(self->lock_);
      ++self->interactions_;
      // Permission is given at once, without queueing clients behind one another.
      SmsInteract(c);
    };
    callbacks->interact_request.manager_data = data;
    callbacks->interact_done.callback = [](SmsConn, SmPointer, Bool) {};
    callbacks->interact_done.manager_data = data;
    callbacks->save_yourself_request.callback = [](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {};
    callbacks->save_yourself_request.manager_data = data;
    // Phase two is granted immediately rather than after the other clients have finished phase
    // one.
    callbacks->save_yourself_phase2_request.callback = [](SmsConn c, SmPointer) { SmsSaveYourselfPhase2(c); };
    callbacks->save_yourself_phase2_request.manager_data = data;
    callbacks->save_yourself_done.callback = [](SmsConn, SmPointer d, Bool success) {
      auto* self = static_cast<TestSessionManager*>(d);
      {
        std::lock_guard<std::mutex> guard(self->lock_);
        ++self->done_;
        self->lastSuccess_ = success;
      }
      self->changed_.notify_all();
    };
    callbacks->save_yourself_done.manager_data = data;
    callbacks->close_connection.callback = [](SmsConn c, SmPointer d, int count, char** reasons) {
      auto* self = static_cast<TestSessionManager*>(d);
      SmFreeReasons(count, reasons);
      {
        std::lock_guard<std::mutex> guard(self->lock_);
        Forget(self->clients_, c);
      }
      // The ICE connection must be fetched before SmsCleanUp frees the client. With negotiation
      // off, the close does not wait for the peer's consent.
      IceConn ice = SmsGetIceConnection(c);
      SmsCleanUp(c);
      IceSetShutdownNegotiation(ice, False);
      IceCloseConnection(ice);
      Forget(self->connections_, ice);
    };
    callbacks->close_connection.manager_data = data;
    // The callback owns the properties and their array; they are freed unread, which is why
    // get_properties returns an empty list.
    callbacks->set_properties.callback = [](SmsConn, SmPointer, int count, SmProp** properties) {
      for (int i = 0; i < count; ++i) SmFreeProperty(properties[i]);
      free(properties);
    };
    callbacks->set_properties.manager_data = data;
    callbacks->delete_properties.callback = [](SmsConn, SmPointer, int count, char** names) {
      for (int i = 0; i < count; ++i) free(names[i]);
      free(names);
    };
    callbacks->delete_properties.manager_data = data;
    callbacks->get_properties.callback = [](SmsConn c, SmPointer) { SmsReturnProperties(c, 0, nullptr); };
    callbacks->get_properties.manager_data = data;
    return 1;
  }

  // Returns a copy, so callers can send without holding lock_ and can erase from clients_ while
  // looping.
  std::vector<SmsConn> Clients() {
    std::lock_guard<std::mutex> guard(lock_);
    return clients_;
  }

  void Post(std::function<void()> task) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      tasks_.push_back(std::move(task));
      ++posted_;
    }
    char byte = 1;
    ssize_t ignored = write(wake_[1], &byte, 1);
    (void)ignored;
  }

  void Run() {
    while (!stop_) {
      // Slot 0 is the pipe, then the listeners, then the connections: with 2 listeners and 3
      // connections, slots 1-2 and 3-5. The later loops depend on this order.
      std::vector<pollfd> fds{{wake_[0], POLLIN, 0}};
      std::vector<IceListenObj> listening;
      for (int i = 0; i < listenerCount_; ++i) {
        fds.push_back({IceGetListenConnectionNumber(listeners_[i]), POLLIN, 0});
        listening.push_back(listeners_[i]);
      }
      // A snapshot that keeps the slots matched while callbacks and accepts change connections_; a
      // new connection is polled from the next pass.
      std::vector<IceConn> open = connections_;
      for (IceConn conn : open) fds.push_back({IceConnectionNumber(conn), POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents) {
        char bytes[64];
        ssize_t ignored = read(wake_[0], bytes, sizeof bytes);
        (void)ignored;
        // Drains the whole queue whatever number of bytes was read, so leftover bytes merely cause
        // another wake-up.
        for (;;) {
          std::function<void()> task;
          {
            std::lock_guard<std::mutex> guard(lock_);
            if (tasks_.empty()) break;
            task = std::move(tasks_.front());
            tasks_.pop_front();
          }
          // Runs without lock_, because the tasks take that non-recursive mutex themselves. It is
          // counted as handled only afterwards, so waiters see its results.
          task();
          {
            std::lock_guard<std::mutex> guard(lock_);
            ++handled_;
          }
          changed_.notify_all();
        }
      }
      for (size_t i = 0; i < listening.size(); ++i) {
        if (!fds[1 + i].revents) continue;
        IceAcceptStatus status;
        if (IceConn conn = IceAcceptConnection(listening[i], &status)) connections_.push_back(conn);
      }
      for (size_t i = 0; i < open.size(); ++i) {
        if (!fds[1 + listening.size() + i].revents) continue;
        // Skips a connection that was closed earlier in this pass, as its pointer may no longer be
        // used.
        if (std::find(connections_.begin(), connections_.end(), open[i]) == connections_.end()) continue;
        IceProcessMessagesStatus status = IceProcessMessages(open[i], nullptr, nullptr);
        if (status == IceProcessMessagesIOError) {
          // The client went away without closing: forget it.
          Forget(connections_, open[i]);
          // Finds the session client by its connection, if it got as far as registering, and
          // cleans it up before the connection under it is closed.
          for (SmsConn client : Clients()) {
            if (SmsGetIceConnection(client) != open[i]) continue;
            {
              std::lock_guard<std::mutex> guard(lock_);
              Forget(clients_, client);
            }
            SmsCleanUp(client);
          }
          IceSetShutdownNegotiation(open[i], False);
          IceCloseConnection(open[i]);
        } else if (status == IceProcessMessagesConnectionClosed) {
          // The connection is already freed here, so only the pointer is dropped; after
          // close_connection it is already gone from the list.
          Forget(connections_, open[i]);
        }
      }
    }
  }

  std::string address_;
  int listenerCount_ = 0;
  IceListenObj* listeners_ = nullptr;
  // Read end, then write end; -1 means no pipe was made.
  int wake_[2] = {-1, -1};
  std::thread thread_;
  bool stop_ = false;  // the manager's thread only
  std::vector<IceConn> connections_;  // the manager's thread only
  // Guards the task queue, clients_ and the counters below, which both threads use.
  std::mutex lock_;
  // Signalled after a registration, a save answer or a handled task, but not when a client leaves.
  std::condition_variable changed_;
  std::deque<std::function<void()>> tasks_;
  size_t posted_ = 0, handled_ = 0;
  std::vector<SmsConn> clients_;
  // Running total of save answers, never reset, so each SaveYourself waits for a target relative
  // to it.
  size_t done_ = 0;
  bool lastSuccess_ = false;
  int interactions_ = 0;
};

}  // namespace mctest
