/*
 * Gives the session variables their storage and start values, and puts the same values back on
 * request. Each start value stands twice, in the definition and in ResetSessionState, so a changed
 * default has to be changed in both. A variable added here but not there would carry its value
 * from one test case into the next.
 */
#include "session/SessionState.h"

namespace vtl {

int GUserID = 0;
QString GUserName;
QString GPassWord;
QString GSessionKey;
int GVipId = 0;
QString GVipName;
QString GPrivilege;
int GIsAdmin = 0;

// These stand until ReadConfigIni runs. It replaces both addresses and the log-in and chat ports,
// with or without a file, but leaves GDownloadPort alone.
QString GLoginSvrIp = QStringLiteral("127.0.0.1");
int GLoginSvrPort = 9000;
int GDownloadPort = 9010;
QString GChatSvrIp = QStringLiteral("127.0.0.1");
int GChatSvrPort = 9951;
bool GLoginSvrConned = false;
bool GChatSvrConned = false;
int GGetMsg = 0;

QString GForuWhere;
QString GForuCaption;
QString GHistorySpan;
QString GAppDir;
QString GFormCaption = QStringLiteral("Vantrel");

QString GLocalVersion;
QString GRemoteVersion;
QString GSysSetStamp;
QString GOnlineNum;
QString GRegNum;
QString GInfoNum;
QString GInfoOldNum = QStringLiteral("0");
QString GReadInfoSecs = QStringLiteral("10");

bool GLoggingIn = true;
bool GAppClosing = false;
bool GReadingInfo = false;
QString GCurInfoId;
bool GSkipAdSync = true;
int GAddrButtonCount = 1;
bool GIsNoOneRun = false;
QString GPubSql;
QString GInfoSql;
QString GUserInfoSql;
QString GInfoFlagField;

// Assigns variables and nothing more: clearing GChatSvrConned closes no connection, and the chat
// client lives on until FreeChatClient.
void ResetSessionState() {
  GUserID = 0;
  GUserName.clear();
  GPassWord.clear();
  GSessionKey.clear();
  GVipId = 0;
  GVipName.clear();
  GPrivilege.clear();
  GIsAdmin = 0;
  GLoginSvrIp = QStringLiteral("127.0.0.1");
  GLoginSvrPort = 9000;
  GDownloadPort = 9010;
  GChatSvrIp = QStringLiteral("127.0.0.1");
  GChatSvrPort = 9951;
  GLoginSvrConned = false;
  GChatSvrConned = false;
  GGetMsg = 0;
  GForuWhere.clear();
  GForuCaption.clear();
  GHistorySpan.clear();
  GAppDir.clear();
  GFormCaption = QStringLiteral("Vantrel");
  GLocalVersion.clear();
  GRemoteVersion.clear();
  GSysSetStamp.clear();
  GOnlineNum.clear();
  GRegNum.clear();
  GInfoNum.clear();
  GInfoOldNum = QStringLiteral("0");
  GReadInfoSecs = QStringLiteral("10");
  GLoggingIn = true;
  GAppClosing = false;
  GReadingInfo = false;
  GCurInfoId.clear();
  GSkipAdSync = true;
  GAddrButtonCount = 1;
  GIsNoOneRun = false;
  GPubSql.clear();
  GInfoSql.clear();
  GUserInfoSql.clear();
  GInfoFlagField.clear();
}

}  // namespace vtl
