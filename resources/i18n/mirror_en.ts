<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>str_receiver_forbid</source>
        <translation>This feature is disabled on the receiving end!</translation>
    </message>
</context>
</TS>
