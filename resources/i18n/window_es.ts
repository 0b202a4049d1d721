<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>ConnectingDialog</name>
    <message>
        <source>Reconnecting</source>
        <translation>Reconectando</translation>
    </message>
    <message>
        <source>ReconnectingTip01</source>
        <translation>¡Error de conexión, reintentando! Intento: %1 (total: %2)</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Cancelar</translation>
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
        <translation>Nombre</translation>
    </message>
    <message>
        <source>str_name_tips</source>
        <translation>Este nombre se mostrará en el receptor</translation>
    </message>
    <message>
        <source>str_inputEmpty_tips</source>
        <translation>¡El campo no puede estar vacío!</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Cancelar</translation>
    </message>
    <message>
        <source>str_confirm</source>
        <translation>Aceptar</translation>
    </message>
</context>
<context>
    <name>devItem</name>
    <message>
        <source>Connect</source>
        <translation>Conectar</translation>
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
        <translation>Lista de dispositivos</translation>
    </message>
    <message>
        <source>str_searching_device</source>
        <translation>Buscando...</translation>
    </message>
    <message>
        <source>Pin code</source>
        <translation>Introducir PIN para conectar</translation>
    </message>
    <message>
        <source>Halvudek</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_connect_error</source>
        <translation>Contraseña incorrecta o no está en la misma red</translation>
    </message>
    <message>
        <source>str_Already_connect</source>
        <translation>Conectado</translation>
    </message>
    <message>
        <source>str_abort</source>
        <translation>Desconectar</translation>
    </message>
    <message>
        <source>label_Already_connect</source>
        <translation>Conectado</translation>
    </message>
    <message>
        <source>str_mirror_real_time</source>
        <translation>Duplicar pantalla</translation>
    </message>
    <message>
        <source>str_mirror</source>
        <translation>Iniciar</translation>
    </message>
    <message>
        <source>Desktop with annotations</source>
        <translation>Anotar</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Ver pantalla</translation>
    </message>
    <message>
        <source>str_downloads</source>
        <translation>Descargas</translation>
    </message>
    <message>
        <source>You become an administrator.</source>
        <translation>Ahora es el administrador</translation>
    </message>
    <message>
        <source>str_disconnect_network</source>
        <translation>Desconectado</translation>
    </message>
    <message>
        <source>str_connect_and_enter_main</source>
        <translation>Al conectarse volverá a la página principal</translation>
    </message>
    <message>
        <source>Permission</source>
        <translation>Permisos</translation>
    </message>
    <message>
        <source>0 devices connected</source>
        <translation>0 dispositivos conectados</translation>
    </message>
    <message>
        <source>str_touEn</source>
        <translation>Permitir todo</translation>
    </message>
    <message>
        <source>str_touDis</source>
        <translation>Bloquear todo</translation>
    </message>
    <message>
        <source>str_annEn</source>
        <translation>Permitir todo</translation>
    </message>
    <message>
        <source>str_annDis</source>
        <translation>Bloquear todo</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Atrás</translation>
    </message>
    <message>
        <source>input ps to conncet</source>
        <translation>Introduzca el PIN que muestra el receptor</translation>
    </message>
    <message>
        <source>connect_ing</source>
        <translation>Conectando...</translation>
    </message>
    <message>
        <source>source:</source>
        <translation>Origen:</translation>
    </message>
    <message>
        <source>share screen</source>
        <translation>Compartir pantalla completa</translation>
    </message>
    <message>
        <source>share extend</source>
        <translation>Proyección extendida</translation>
    </message>
    <message>
        <source>share appliction</source>
        <translation>Compartir ventana de aplicación</translation>
    </message>
    <message>
        <source>str_device_name</source>
        <translation>Nombre</translation>
    </message>
    <message>
        <source>str_desktop</source>
        <translation>Escritorio</translation>
    </message>
</context>
</TS>
