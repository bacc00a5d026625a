// A sale from JScript, the component created by its ProgID.
//
//   cscript //nologo sale.js PORT AMOUNT     (the terminal at 127.0.0.1:PORT)
var pos = new ActiveXObject("PcPos.PcPosActivex");
pos.ConnectionType = 0;
pos.Ip = "127.0.0.1";
pos.Port = parseInt(WScript.Arguments(0), 10);
pos.RetryTimeOut = "5000,4000,5000";
pos.ResponseTimeout = "120000,5000,5000";
pos.Amount = WScript.Arguments(1);
var result = pos.SyncSaleTransaction();
WScript.Echo("Sale " + pos.Amount + " ResponseCode=" + result.ResponseCode + " Rrn=" + result.Rrn +
             " PcPosStatusCode=" + result.PcPosStatusCode);
WScript.Echo("Done");
