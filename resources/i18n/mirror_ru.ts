<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>str_receiver_forbid</source>
        <translation>Эта функция отключена на приёмнике!</translation>
    </message>
</context>
</TS>
