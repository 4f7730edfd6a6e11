/*
 * Turns ten typed calls into remote requests over one message object that the proxy reuses from
 * call to call. A method names the operation, appends its arguments in order, sends, and then
 * takes the answer out of the same message, which by then holds the reply instead of the request.
 * Values are matched by position, so the order of the Write and Read lines is the contract with
 * the server. A failure anywhere leaves as an exception, with the message's stream already freed.
 */
#include "platform/remoting/DataAbstractService.h"

namespace tarvex {

// Every operation follows the one call sequence of the kit's proxies:
// initialise, write the in parameters, finalise, dispatch, read the result and
// the out parameters, and free the stream whatever happened.

std::string TDataAbstractService_Proxy::GetSchema(const std::string& aFilter) {
  // Declared before the call starts, so its destructor also covers a failure while the request is
  // being written. On success it runs after the return value has been built, which is why the
  // result can still be read in the return statement.
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBiblioteca, "GetSchema");
  m.WriteString("aFilter", aFilter);
  Despacha();
  return m.ReadString("Result");
}

// The record limit goes out as given, with no range check here. The caller owns the returned
// stream, which outlives the message it was read from.
std::unique_ptr<TROBinaryMemoryStream> TDataAbstractService_Proxy::GetData(const std::string& aTableName,
                                                                           int32_t aMaxRecords) {
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBiblioteca, "GetData");
  m.WriteString("aTableName", aTableName);
  m.WriteInteger("aMaxRecords", aMaxRecords);
  Despacha();
  return m.ReadBinary("Result");
}

// The delta is only borrowed for the call, and the pointer is handed to the message unchecked.
std::unique_ptr<TROBinaryMemoryStream> TDataAbstractService_Proxy::UpdateData(
    const TROBinaryMemoryStream* aDelta) {
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBiblioteca, "UpdateData");
  m.WriteBinary("aDelta", aDelta);
  Despacha();
  return m.ReadBinary("Result");
}

int32_t TDataAbstractService_Proxy::ExecuteCommand(const std::string& aCommandName,
                                                   const TROBinaryMemoryStream* aParams) {
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBiblioteca, "ExecuteCommand");
  m.WriteString("aCommandName", aCommandName);
  m.WriteBinary("aParams", aParams);
  Despacha();
  return m.ReadInteger("Result");
}

int32_t TDataAbstractService_Proxy::ExecuteCommandEx(const std::string& aCommandName,
                                                     const TROBinaryMemoryStream* aInputParams,
                                                     std::unique_ptr<TROBinaryMemoryStream>& aOutputParams) {
  // Emptied before anything can fail, so after an exception the caller finds null and not the
  // output of an earlier call. For that reason aInputParams must not point at the stream
  // aOutputParams owns: it would be destroyed before being written.
  aOutputParams.reset();
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBiblioteca, "ExecuteCommandEx");
  m.WriteString("aCommandName", aCommandName);
  m.WriteBinary("aInputParams", aInputParams);
  Despacha();
  // The result precedes the out parameter in the reply, so it has to be read first, into a local.
  // Swapping the two reads would decode one value's bytes as the other.
  const int32_t resultado = m.ReadInteger("Result");
  aOutputParams = m.ReadBinary("aOutputParams");
  return resultado;
}

std::string TDataAbstractService_Proxy::GetTableSchema(const std::string& aTableName) {
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBiblioteca, "GetTableSchema");
  m.WriteString("aTableName", aTableName);
  Despacha();
  return m.ReadString("Result");
}

std::string TDataAbstractService_Proxy::GetCommandSchema(const std::string& aCommandName) {
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBiblioteca, "GetCommandSchema");
  m.WriteString("aCommandName", aCommandName);
  Despacha();
  return m.ReadString("Result");
}

std::unique_ptr<TROBinaryMemoryStream> TDataAbstractService_Proxy::SQLGetData(const std::u16string& aSQLText,
                                                                              bool aIncludeSchema,
                                                                              int32_t aMaxRecords) {
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBiblioteca, "SQLGetData");
  // SQL text goes as a wide string, unlike the table and command names, so the receiving side must
  // read it with the wide string call.
  m.WriteWideString("aSQLText", aSQLText);
  m.WriteBoolean("aIncludeSchema", aIncludeSchema);
  m.WriteInteger("aMaxRecords", aMaxRecords);
  Despacha();
  return m.ReadBinary("Result");
}

int32_t TDataAbstractService_Proxy::SQLExecuteCommand(const std::u16string& aSQLText) {
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBiblioteca, "SQLExecuteCommand");
  m.WriteWideString("aSQLText", aSQLText);
  Despacha();
  return m.ReadInteger("Result");
}

std::string TDataAbstractService_Proxy::GetDatasetScripts(const std::string& DatasetNames) {
  TROLiberaStream libera(Message());
  auto& m = IniciaChamada(kBiblioteca, "GetDatasetScripts");
  m.WriteString("DatasetNames", DatasetNames);
  Despacha();
  return m.ReadString("Result");
}

}  // namespace tarvex
