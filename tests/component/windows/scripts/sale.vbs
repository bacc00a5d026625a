' A sale, a declined sale and the terminal's last three transactions, the
' way a shop's script drives the payment component: created by its ProgID,
' every member reached by name.
'
'   cscript //nologo sale.vbs PORT      (the terminal at 127.0.0.1:PORT)
Option Explicit

Dim pos, result, logs, i, amount
Set pos = CreateObject("PcPos.PcPosActivex")

' A small literal is an Integer (VT_I2) to VBScript; a port above 32767 is a
' Long. The component takes both.
pos.Port = 8888
WScript.Echo "Port " & pos.Port
WScript.Echo "GetSerialPort " & TypeName(pos.GetSerialPort())

pos.ConnectionType = 0
pos.Ip = "127.0.0.1"
pos.Port = CLng(WScript.Arguments(0))
pos.RetryTimeOut = "5000,4000,5000"
pos.ResponseTimeout = "120000,5000,5000"

For Each amount In Array("10000", "1051")
    pos.Amount = amount
    Set result = pos.SyncSaleTransaction()
    WScript.Echo "Sale " & amount & " ResponseCode=" & result.ResponseCode & _
        " Rrn=" & result.Rrn & " PcPosStatusCode=" & result.PcPosStatusCode
Next

Set logs = pos.SyncLastTransactions(3, 1)
WScript.Echo "Logs Count=" & logs.Count
For i = 1 To logs.Count  ' the entries are numbered from 1
    WScript.Echo "Log " & i & " Amount=" & logs.Item(i).Amount & " Rrn=" & logs.Item(i).Rrn
Next
WScript.Echo "Done"  ' Wine's script host ends a failed script silently, with status 0
