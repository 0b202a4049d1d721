<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>QObject</name>
    <message>
        <source>str_already_running</source>
        <translation>¡La aplicación ya se está ejecutando!</translation>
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
        <translation>Aceptar</translation>
    </message>
    <message>
        <source>str_version</source>
        <translation>Versión：</translation>
    </message>
</context>
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>str_open</source>
        <translation>Abrir</translation>
    </message>
    <message>
        <source>str_about</source>
        <translation>Acerca de</translation>
    </message>
    <message>
        <source>str_exit</source>
        <translation>Salir</translation>
    </message>
    <message>
        <source>Halvu</source>
        <translation>Lumivex</translation>
    </message>
</context>
</TS>
