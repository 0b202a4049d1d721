<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>QObject</name>
    <message>
        <source>str_already_running</source>
        <translation>Die Anwendung läuft bereits!</translation>
    </message>
</context>
<context>
    <name>messageBox</name>
    <message>
        <source>Trelvo</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_ok</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>str_version</source>
        <translation>Version：</translation>
    </message>
</context>
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>str_open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>str_about</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>str_exit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Halvu</source>
        <translation>Lumivex</translation>
    </message>
</context>
</TS>
