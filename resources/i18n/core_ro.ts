<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ro_RO">
<context>
    <name>QObject</name>
    <message>
        <source>str_already_running</source>
        <translation>Aplicația rulează deja!</translation>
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
        <translation>Versiune：</translation>
    </message>
</context>
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>str_open</source>
        <translation>Deschide</translation>
    </message>
    <message>
        <source>str_about</source>
        <translation>Despre</translation>
    </message>
    <message>
        <source>str_exit</source>
        <translation>Ieșire</translation>
    </message>
    <message>
        <source>Halvu</source>
        <translation>Lumivex</translation>
    </message>
</context>
</TS>
