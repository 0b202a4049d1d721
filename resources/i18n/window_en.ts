<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ConnectingDialog</name>
    <message>
        <source>Reconnecting</source>
        <translation>Reconnecting</translation>
    </message>
    <message>
        <source>ReconnectingTip01</source>
        <translation>Connection error, trying to reconnect!Connecting: %1 (Total : %2)</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>DialogChangeName</name>
    <message>
        <source>Dialog</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_device_name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>str_name_tips</source>
        <translation>Your name will be showed on receiver</translation>
    </message>
    <message>
        <source>str_inputEmpty_tips</source>
        <translation>Input cannot be empty!</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>str_confirm</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>devItem</name>
    <message>
        <source>Connect</source>
        <translation>Connect</translation>
    </message>
</context>
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>Lumivex</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_vuvuvid</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>Device list</source>
        <translation>Device List</translation>
    </message>
    <message>
        <source>str_searching_device</source>
        <translation>Searching...</translation>
    </message>
    <message>
        <source>Pin code</source>
        <translation>Enter PIN to connect</translation>
    </message>
    <message>
        <source>Halvudek</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_connect_error</source>
        <translation>Incorrect password or not connect to the same network</translation>
    </message>
    <message>
        <source>str_Already_connect</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>str_abort</source>
        <translation>Disconnect</translation>
    </message>
    <message>
        <source>label_Already_connect</source>
        <translation>Connected</translation>
    </message>
    <message>
        <source>str_mirror_real_time</source>
        <translation>Screen Mirroring</translation>
    </message>
    <message>
        <source>str_mirror</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Desktop with annotations</source>
        <translation>Annotate</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Screen Mirror</translation>
    </message>
    <message>
        <source>str_downloads</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>You become an administrator.</source>
        <translation>You become the administrator</translation>
    </message>
    <message>
        <source>str_disconnect_network</source>
        <translation>Disconnected</translation>
    </message>
    <message>
        <source>str_connect_and_enter_main</source>
        <translation>Enter into homepage once connected</translation>
    </message>
    <message>
        <source>Permission</source>
        <translation>Permission</translation>
    </message>
    <message>
        <source>0 devices connected</source>
        <translation>0 devices connected</translation>
    </message>
    <message>
        <source>str_touEn</source>
        <translation>Enable All</translation>
    </message>
    <message>
        <source>str_touDis</source>
        <translation>Disable All</translation>
    </message>
    <message>
        <source>str_annEn</source>
        <translation>Enable All</translation>
    </message>
    <message>
        <source>str_annDis</source>
        <translation>Disable All</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>input ps to conncet</source>
        <translation>Enter the PIN shown on the receiver</translation>
    </message>
    <message>
        <source>connect_ing</source>
        <translation>Connecting...</translation>
    </message>
    <message>
        <source>source:</source>
        <translation>Source:</translation>
    </message>
    <message>
        <source>share screen</source>
        <translation>Share computer full screen</translation>
    </message>
    <message>
        <source>share extend</source>
        <translation>Extended projection</translation>
    </message>
    <message>
        <source>share appliction</source>
        <translation>Share app window</translation>
    </message>
    <message>
        <source>str_device_name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>str_desktop</source>
        <translation>Desktop</translation>
    </message>
</context>
</TS>
