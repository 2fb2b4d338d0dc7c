#pragma once
// What the chat server keeps in the database it shares with the data server:
// messages for members who are offline (table WL_ChatMessage) and presence on
// the member records (IsOnline, LastLoginTime, LastLogoutTime, onlineTimes,
// LastOnlineTimes in hours).  IChatStore is the interface; TChatStore keeps
// them in the SQLite file, TPgChatStore (PgChatStore.h) in PostgreSQL.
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

// What the chat server keeps: one implementation per storage.  Writes come
// from the chat server's keeper thread, reads from its I/O thread.
class IChatStore {
 public:
  virtual ~IChatStore() = default;

  // Nobody is online on this node when its chat server starts (a crash
  // leaves marks).
  virtual void ResetPresence() = 0;
  virtual bool MemberExists(int64_t Imember) = 0;
  // Whether Imember holds a current session key of a data log-in (Idigest:
  // its SessionKeyDigest); its life is extended.
  virtual bool HoldsSessionKey(int64_t Imember, const QString &Idigest) = 0;

  // Presence writes wait at most IbusyWait for another connection's lock,
  // then raise.
  virtual void RecordLogin(int64_t Imember, std::chrono::milliseconds IbusyWait) = 0;
  // One session of Imember ended after Ihours; IstillOnline when a newer
  // session of the same member goes on on this node.
  virtual void RecordSessionEnd(int64_t Imember, double Ihours, bool IstillOnline,
                                std::chrono::milliseconds IbusyWait) = 0;

  // Keeps a message until its recipient asks; a message that was stored
  // before keeps its id, so the recipient still reads them in order.  Waits
  // at most IbusyWait for another connection's lock, then raises.  False
  // (nothing stored) when the recipient's kept messages would go past
  // ImaxMessages or ImaxBytes of content.
  virtual bool Keep(const TKeptMessage &Imessage, std::chrono::milliseconds IbusyWait, int64_t ImaxMessages,
                    int64_t ImaxBytes) = 0;
  // The oldest kept messages of Imember with an id above IafterId, at most
  // about IbyteBudget content bytes but always at least one when there is
  // one.  They stay stored until Forget: a crash before they went out
  // leaves them there.
  virtual std::vector<TKeptMessage> Oldest(int64_t Imember, int64_t IafterId, int64_t IbyteBudget) = 0;
  // Deletes kept messages that went out; waits as Keep does.
  virtual void Forget(const std::vector<int64_t> &Iids, std::chrono::milliseconds IbusyWait) = 0;
  virtual int64_t KeptCount(int64_t Imember) = 0;
};

// The store in the data server's SQLite file.  Busy waits are SQLite's
// wait for the database's write lock.
class TChatStore : public IChatStore {
 public:
  explicit TChatStore(TServerDb &Idb) : FDb(Idb) {}

  void ResetPresence() override;
  bool MemberExists(int64_t Imember) override;
  bool HoldsSessionKey(int64_t Imember, const QString &Idigest) override;
  void RecordLogin(int64_t Imember, std::chrono::milliseconds IbusyWait) override;
  void RecordSessionEnd(int64_t Imember, double Ihours, bool IstillOnline,
                        std::chrono::milliseconds IbusyWait) override;
  bool Keep(const TKeptMessage &Imessage, std::chrono::milliseconds IbusyWait, int64_t ImaxMessages,
            int64_t ImaxBytes) override;
  std::vector<TKeptMessage> Oldest(int64_t Imember, int64_t IafterId, int64_t IbyteBudget) override;
  void Forget(const std::vector<int64_t> &Iids, std::chrono::milliseconds IbusyWait) override;
  int64_t KeptCount(int64_t Imember) override;

 private:
  TServerDb &FDb;
};

}  // namespace vtl::server::chat
