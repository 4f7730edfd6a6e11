// The base service interface that most of the application server's services
// derive from, and its proxy. Its ten operations travel under the library name
// "DataAbstract4"; nothing in the kit calls them, but every service proxy on
// this base offers them.
#pragma once

#include <memory>
#include <string>

#include "platform/remoting/ROProxy.h"

namespace tarvex {

// Calls on this interface borrow their inputs and hand over their outputs: streams come in as raw
// const pointers that stay the caller's, and go out as unique_ptr that the caller then owns. The
// proxy below implements it by sending each operation as a message and waiting for the reply's
// values, so an implementation may raise instead of returning. The parameter order declared here
// is also the order in which the proxy writes them.
class IDataAbstractService {
 public:
  static constexpr const char* IID = "{4C2EC238-4FB4-434E-8CFF-ED25EEFF1525}";
  // Lets an implementation be deleted through a pointer to the interface.
  virtual ~IDataAbstractService() = default;

  virtual std::string GetSchema(const std::string& aFilter) = 0;
  virtual std::unique_ptr<TROBinaryMemoryStream> GetData(const std::string& aTableName,
                                                         int32_t aMaxRecords) = 0;
  virtual std::unique_ptr<TROBinaryMemoryStream> UpdateData(const TROBinaryMemoryStream* aDelta) = 0;
  virtual int32_t ExecuteCommand(const std::string& aCommandName, const TROBinaryMemoryStream* aParams) = 0;
  // The one operation with two outputs: the count comes back as the return value and the stream
  // through aOutputParams, whose previous content the proxy discards even when the call fails.
  virtual int32_t ExecuteCommandEx(const std::string& aCommandName, const TROBinaryMemoryStream* aInputParams,
                                   std::unique_ptr<TROBinaryMemoryStream>& aOutputParams) = 0;
  virtual std::string GetTableSchema(const std::string& aTableName) = 0;
  virtual std::string GetCommandSchema(const std::string& aCommandName) = 0;
  virtual std::unique_ptr<TROBinaryMemoryStream> SQLGetData(const std::u16string& aSQLText,
                                                            bool aIncludeSchema, int32_t aMaxRecords) = 0;
  virtual int32_t SQLExecuteCommand(const std::u16string& aSQLText) = 0;
  virtual std::string GetDatasetScripts(const std::string& DatasetNames) = 0;
};

// The interface is a virtual base so that a proxy which also implements an interface derived
// virtually from it holds one shared copy, and these methods serve both.
class TDataAbstractService_Proxy : public TROProxy, public virtual IDataAbstractService {
 public:
  using TROProxy::TROProxy;
  // Virtual, so a proxy derived from this one can report its own interface name.
  std::string GetInterfaceName() const override { return "DataAbstractService"; }

  std::string GetSchema(const std::string& aFilter) override;
  std::unique_ptr<TROBinaryMemoryStream> GetData(const std::string& aTableName, int32_t aMaxRecords) override;
  std::unique_ptr<TROBinaryMemoryStream> UpdateData(const TROBinaryMemoryStream* aDelta) override;
  int32_t ExecuteCommand(const std::string& aCommandName, const TROBinaryMemoryStream* aParams) override;
  int32_t ExecuteCommandEx(const std::string& aCommandName, const TROBinaryMemoryStream* aInputParams,
                           std::unique_ptr<TROBinaryMemoryStream>& aOutputParams) override;
  std::string GetTableSchema(const std::string& aTableName) override;
  std::string GetCommandSchema(const std::string& aCommandName) override;
  std::unique_ptr<TROBinaryMemoryStream> SQLGetData(const std::u16string& aSQLText, bool aIncludeSchema,
                                                    int32_t aMaxRecords) override;
  int32_t SQLExecuteCommand(const std::u16string& aSQLText) override;
  std::string GetDatasetScripts(const std::string& DatasetNames) override;

  // The methods of this class bind to this constant at compile time: a derived proxy that declares
  // its own kBiblioteca does not change the library these ten operations name.
  static constexpr const char* kBiblioteca = "DataAbstract4";
};

}  // namespace tarvex
