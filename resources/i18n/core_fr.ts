<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>QObject</name>
    <message>
        <source>str_already_running</source>
        <translation>L'application est déjà en cours d'exécution !</translation>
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
        <translation>Ouvrir</translation>
    </message>
    <message>
        <source>str_about</source>
        <translation>À propos</translation>
    </message>
    <message>
        <source>str_exit</source>
        <translation>Quitter</translation>
    </message>
    <message>
        <source>Halvu</source>
        <translation>Lumivex</translation>
    </message>
</context>
</TS>
