<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>QObject</name>
    <message>
        <source>str_already_running</source>
        <translation>Приложение уже запущено!</translation>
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
        <translation>ОК</translation>
    </message>
    <message>
        <source>str_version</source>
        <translation>Версия：</translation>
    </message>
</context>
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>str_open</source>
        <translation>Открыть</translation>
    </message>
    <message>
        <source>str_about</source>
        <translation>О программе</translation>
    </message>
    <message>
        <source>str_exit</source>
        <translation>Выход</translation>
    </message>
    <message>
        <source>Halvu</source>
        <translation>Lumivex</translation>
    </message>
</context>
</TS>
