#pragma once
// Command codes of the data server and the chat server, the answers to a
// log-in, and the codes of the messages the chat server pushes on its own.

#include <cstdint>

namespace vtl::cmd {

// Answers to a log-in line. The data server answers kLoginAccepted or
// kLoginRefused; the chat server tells a bad line or password from an
// unknown member.
inline constexpr int32_t kLoginAccepted = 1001;
inline constexpr int32_t kLoginBadCredentials = 1002;  // malformed line or wrong password
inline constexpr int32_t kLoginUnknownMember = 1003;   // id not a member, reserved, or 0
inline constexpr int32_t kLoginRefused = 0;

// Data server requests. Login has no command word: it is the first request
// on a fresh connection.
namespace data {
inline constexpr int32_t ExeSQl = 1;
inline constexpr int32_t OpenDataSet = 2;
inline constexpr int32_t KeepAlive = 4;
inline constexpr int32_t UpdateBlob = 6;
inline constexpr int32_t GetMaxId = 7;
inline constexpr int32_t BatchExec = 110;
inline constexpr int32_t ExecProcNoResult = 1010;
inline constexpr int32_t ExecProcResult = 1011;
inline constexpr int32_t CheckUpdateFile = 9997;
inline constexpr int32_t CheckUpdate = 9998;
}  // namespace data

// Chat server requests.
namespace chat {
inline constexpr int32_t GetOnlineUser = 1;
inline constexpr int32_t SaySome = 2;
inline constexpr int32_t GetFileList = 3;
inline constexpr int32_t CheckLive = 4;
inline constexpr int32_t GetFileID = 5;
inline constexpr int32_t TransFile = 6;
inline constexpr int32_t GetMsg = 8;
}  // namespace chat

// Messages the chat server pushes without being asked.
namespace push {
inline constexpr int32_t OnlineList = 1;
inline constexpr int32_t Message = 2;
inline constexpr int32_t Presence = 4;
inline constexpr int32_t OnlineCount = 100;
}  // namespace push

}  // namespace vtl::cmd
