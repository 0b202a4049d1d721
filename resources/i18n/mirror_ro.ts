<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ro_RO">
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>str_receiver_forbid</source>
        <translation>Această funcție este dezactivată pe receptor!</translation>
    </message>
</context>
</TS>
