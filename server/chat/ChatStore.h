#pragma once
// What the chat server keeps in the database it shares with the data server:
// messages for members who are offline (table WL_ChatMessage) and presence on
// the member records (IsOnline, LastLoginTime, LastLogoutTime, onlineTimes,
// LastOnlineTimes in hours).  Writes come from the chat server's keeper
// thread, reads from its I/O thread.
#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <vector>

namespace vtl::server {
class TServerDb;
}

namespace vtl::server::chat {

struct TKeptMessage {
  int64_t MsgId = 0;  // 0: not stored yet
  int64_t From = 0;
  int64_t To = 0;
  QByteArray Time;     // "yyyy-mm-dd hh:nn:ss"
  QByteArray Content;  // ANSI bytes as the sender wrote them
};

class TChatStore {
 public:
  explicit TChatStore(TServerDb &Idb) : FDb(Idb) {}

  // Nobody is online when the chat server starts (a crash leaves marks).
  void ResetPresence();
  bool MemberExists(int64_t Imember);

  // Presence writes wait at most IbusyWait for another connection's write
  // lock, then raise.
  void RecordLogin(int64_t Imember, std::chrono::milliseconds IbusyWait);
  // One session of Imember ended after Ihours; IstillOnline when a newer
  // session of the same member goes on.
  void RecordSessionEnd(int64_t Imember, double Ihours, bool IstillOnline, std::chrono::milliseconds IbusyWait);

  // Keeps a message until its recipient asks; a message that was stored
  // before keeps its id, so the recipient still reads them in order.  Waits
  // at most IbusyWait for another connection's write lock, then raises.
  // False (nothing stored) when the recipient's kept messages would go past
  // ImaxMessages or ImaxBytes of content.
  bool Keep(const TKeptMessage &Imessage, std::chrono::milliseconds IbusyWait, int64_t ImaxMessages, int64_t ImaxBytes);
  // The oldest kept messages of Imember with an id above IafterId, at most
  // about IbyteBudget content bytes but always at least one when there is
  // one.  They stay in the table until Forget: a crash before they went out
  // leaves them there.
  std::vector<TKeptMessage> Oldest(int64_t Imember, int64_t IafterId, int64_t IbyteBudget);
  // Deletes kept messages that went out; waits as Keep does.
  void Forget(const std::vector<int64_t> &Iids, std::chrono::milliseconds IbusyWait);
  int64_t KeptCount(int64_t Imember);

 private:
  TServerDb &FDb;
};

}  // namespace vtl::server::chat
