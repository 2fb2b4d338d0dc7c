#pragma once
// The data server's answers to CheckUpdate (9998) and its file requests
// (9997) from the release folder installed here.
//
// 9998: 1, the version as a number (VersionCode), 1 (start the client after
// installing), the folder prefix "update/", the version text, and the paths
// joined by "|": the information file first, then every client file, each
// after the prefix.  0 alone when no release is installed.
// 9997 (a path from that list): 1 and the file as a packed block, or 0 when
// the path is not one the release lists.
#include <QByteArray>
#include <memory>

#include "net/RequestHandler.h"

namespace vtl::server {

class TUpdateFolder;

// The folder the data server answers from (null: no release offered).  One
// per process; TServerApp installs it when it starts with --updates.
void InstallUpdateFolder(std::shared_ptr<const TUpdateFolder> Ifolder);
std::shared_ptr<const TUpdateFolder> InstalledUpdateFolder();

// Ibody: the command word and its payload.
TReply UpdateReply(const QByteArray &Ibody);

}  // namespace vtl::server
