<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>str_receiver_forbid</source>
        <translation>Cette fonction est désactivée sur le récepteur !</translation>
    </message>
</context>
</TS>
