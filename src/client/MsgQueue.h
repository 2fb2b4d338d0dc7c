#pragma once
// The two message rings of the friends window: pending messages (not shown
// yet) and messages for chat windows that are open.  A fixed array of 2048
// entries; a full ring holds all 2048 (Fore equals Rear with Full set) and
// drops what is pushed then: the message stays unread in CHATLOGS and is
// queued again at the next friends-list load.
#include <QString>
#include <vector>

namespace vtl {

struct TMessageRecord {
  int TopicId = 0;
  int TopicType = 0;
  QString TopicFrom;
  QString SenderId;
};

inline constexpr int kMsgQueueSize = 2048;

class TMsgQueue {
 public:
  explicit TMsgQueue(int Isize = kMsgQueueSize) : FItems(size_t(Isize)), Size(Isize) {}

  // False when the ring was full and the entry was dropped.
  bool Push(const TMessageRecord &Irecord);
  // TopicId is -1 and the other outputs untouched when the ring is empty.
  void Pop(int &ITopicId, int &ITopicType, QString &ITopicFrom, QString &ISenderId);
  int Count() const;

 private:
  std::vector<TMessageRecord> FItems;

 public:
  const int Size;
  int Fore = 0;
  int Rear = 0;
  bool Full = false;
  bool Empty = true;
};

}  // namespace vtl
