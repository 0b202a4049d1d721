<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ro_RO">
<context>
    <name>ConnectingDialog</name>
    <message>
        <source>Reconnecting</source>
        <translation>Reconectare</translation>
    </message>
    <message>
        <source>ReconnectingTip01</source>
        <translation>Eroare de conexiune, se reîncearcă! Încercarea: %1 (total: %2)</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Anulare</translation>
    </message>
</context>
<context>
    <name>DialogChangeName</name>
    <message>
        <source>Dialog</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_device_name</source>
        <translation>Nume</translation>
    </message>
    <message>
        <source>str_name_tips</source>
        <translation>Acest nume va fi afișat pe receptor</translation>
    </message>
    <message>
        <source>str_inputEmpty_tips</source>
        <translation>Câmpul nu poate fi gol!</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Anulare</translation>
    </message>
    <message>
        <source>str_confirm</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>devItem</name>
    <message>
        <source>Connect</source>
        <translation>Conectare</translation>
    </message>
</context>
<context>
    <name>Halvu_MainWindow</name>
    <message>
        <source>Lumivex</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_vuvuvid</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>Device list</source>
        <translation>Listă de dispozitive</translation>
    </message>
    <message>
        <source>str_searching_device</source>
        <translation>Se caută...</translation>
    </message>
    <message>
        <source>Pin code</source>
        <translation>Introduceți PIN-ul pentru conectare</translation>
    </message>
    <message>
        <source>Halvudek</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_connect_error</source>
        <translation>Parolă greșită sau nu sunteți în aceeași rețea</translation>
    </message>
    <message>
        <source>str_Already_connect</source>
        <translation>Conectat</translation>
    </message>
    <message>
        <source>str_abort</source>
        <translation>Deconectare</translation>
    </message>
    <message>
        <source>label_Already_connect</source>
        <translation>Conectat</translation>
    </message>
    <message>
        <source>str_mirror_real_time</source>
        <translation>Oglindirea ecranului</translation>
    </message>
    <message>
        <source>str_mirror</source>
        <translation>Pornire</translation>
    </message>
    <message>
        <source>Desktop with annotations</source>
        <translation>Adnotare</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Vizualizare ecran</translation>
    </message>
    <message>
        <source>str_downloads</source>
        <translation>Descărcări</translation>
    </message>
    <message>
        <source>You become an administrator.</source>
        <translation>Acum sunteți administratorul</translation>
    </message>
    <message>
        <source>str_disconnect_network</source>
        <translation>Deconectat</translation>
    </message>
    <message>
        <source>str_connect_and_enter_main</source>
        <translation>Reveniți la pagina principală după conectare</translation>
    </message>
    <message>
        <source>Permission</source>
        <translation>Permisiuni</translation>
    </message>
    <message>
        <source>0 devices connected</source>
        <translation>0 dispozitive conectate</translation>
    </message>
    <message>
        <source>str_touEn</source>
        <translation>Permite tot</translation>
    </message>
    <message>
        <source>str_touDis</source>
        <translation>Blochează tot</translation>
    </message>
    <message>
        <source>str_annEn</source>
        <translation>Permite tot</translation>
    </message>
    <message>
        <source>str_annDis</source>
        <translation>Blochează tot</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Înapoi</translation>
    </message>
    <message>
        <source>input ps to conncet</source>
        <translation>Introduceți PIN-ul afișat pe receptor</translation>
    </message>
    <message>
        <source>connect_ing</source>
        <translation>Se conectează...</translation>
    </message>
    <message>
        <source>source:</source>
        <translation>Sursă:</translation>
    </message>
    <message>
        <source>share screen</source>
        <translation>Partajare ecran complet</translation>
    </message>
    <message>
        <source>share extend</source>
        <translation>Proiecție extinsă</translation>
    </message>
    <message>
        <source>share appliction</source>
        <translation>Partajare fereastră aplicație</translation>
    </message>
    <message>
        <source>str_device_name</source>
        <translation>Nume</translation>
    </message>
    <message>
        <source>str_desktop</source>
        <translation>Desktop</translation>
    </message>
</context>
</TS>
