<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>str_receiver_forbid</source>
        <translation>¡Esta función está desactivada en el receptor!</translation>
    </message>
</context>
</TS>
