#pragma once
// The two copies of the transport classes under the same names:
// vtl::transport::data drives the data-server component, vtl::transport::chat
// the chat-server component. They share one implementation and differ only
// by their policy (TransportPolicy.h).

#include "transport/AsioClient.h"
#include "transport/AsioDataBuffer.h"
#include "transport/AsioSvr.h"
#include "transport/AsioThreadPool.h"
#include "transport/MemPools.h"
#include "transport/Tick.h"

namespace vtl::transport::data {
using Policy = vtl::transport::DataPolicy;
using TPoolItem = vtl::transport::TPoolItem;
using TMemPools = vtl::transport::TMemPoolsT<Policy>;
using TAsioDataBuffer = vtl::transport::TAsioDataBufferT<Policy>;
using TAsioClient = vtl::transport::TAsioClientT<Policy>;
using TAsioSvr = vtl::transport::TAsioSvrT<Policy>;
using TAsioThreadPool = vtl::transport::TAsioThreadPoolT<Policy>;
using TWorkThread = vtl::transport::TWorkThreadT<Policy>;
using TMainthread = vtl::transport::TMainThreadT<Policy>;
}  // namespace vtl::transport::data

namespace vtl::transport::chat {
using Policy = vtl::transport::ChatPolicy;
using TPoolItem = vtl::transport::TPoolItem;
using TMemPools = vtl::transport::TMemPoolsT<Policy>;
using TAsioDataBuffer = vtl::transport::TAsioDataBufferT<Policy>;
using TAsioClient = vtl::transport::TAsioClientT<Policy>;
using TAsioSvr = vtl::transport::TAsioSvrT<Policy>;
using TAsioThreadPool = vtl::transport::TAsioThreadPoolT<Policy>;
using TWorkThread = vtl::transport::TWorkThreadT<Policy>;
using TMainthread = vtl::transport::TMainThreadT<Policy>;
}  // namespace vtl::transport::chat
