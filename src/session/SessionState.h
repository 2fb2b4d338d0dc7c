#pragma once
// The session state every window reads: who is logged in, with which
// rights, which servers and which board.  Plain process-wide variables with
// no lock: the user-interface thread writes them, except the counters,
// versions and stamps that the start-up synchronisation writes from its
// worker; readers on other threads tolerate a stale value.
#include <QString>

namespace vtl {

extern int GUserID;
extern QString GUserName;    // as typed in the log-in window, untrimmed
extern QString GPassWord;    // the member's password in clear, for the password change
extern QString GSessionKey;  // the key of the member's log-in: the data and chat servers know the member by it
extern int GVipId;
extern QString GVipName;
extern QString GPrivilege;  // boards the member may publish in, ";"-separated
extern int GIsAdmin;

extern QString GLoginSvrIp;
extern int GLoginSvrPort;  // read from config.ini, not used for connecting
extern int GDownloadPort;
extern QString GChatSvrIp;
extern int GChatSvrPort;
extern bool GLoginSvrConned;
extern bool GChatSvrConned;
extern int GGetMsg;

extern QString GForuWhere;    // " Foruminfo1 = 26"
extern QString GForuCaption;  // "当前版块:陆运"
extern QString GHistorySpan;
extern QString GAppDir;       // folder of the executable, trailing separator
extern QString GFormCaption;  // caption the next base window shows

extern QString GLocalVersion;
extern QString GRemoteVersion;
extern QString GSysSetStamp;
extern QString GOnlineNum;
extern QString GRegNum;
extern QString GInfoNum;
extern QString GInfoOldNum;
extern QString GReadInfoSecs;

extern bool GLoggingIn;
extern bool GAppClosing;
extern bool GReadingInfo;
extern QString GCurInfoId;
extern bool GSkipAdSync;
extern int GAddrButtonCount;
extern bool GIsNoOneRun;
extern QString GPubSql;
extern QString GInfoSql;
extern QString GUserInfoSql;
extern QString GInfoFlagField;

// Every variable back to its initial value (a test starts each case afresh).
void ResetSessionState();

}  // namespace vtl
