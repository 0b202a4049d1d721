<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>str_receiver_forbid</source>
        <translation>Diese Funktion ist auf dem Empfänger deaktiviert!</translation>
    </message>
</context>
</TS>
