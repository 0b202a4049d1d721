<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>ConnectingDialog</name>
    <message>
        <source>Reconnecting</source>
        <translation>Переподключение</translation>
    </message>
    <message>
        <source>ReconnectingTip01</source>
        <translation>Ошибка соединения, повторное подключение! Попытка: %1 (всего: %2)</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Отмена</translation>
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
        <translation>Имя</translation>
    </message>
    <message>
        <source>str_name_tips</source>
        <translation>Это имя будет показано на приёмнике</translation>
    </message>
    <message>
        <source>str_inputEmpty_tips</source>
        <translation>Поле не может быть пустым!</translation>
    </message>
    <message>
        <source>str_cancel</source>
        <translation>Отмена</translation>
    </message>
    <message>
        <source>str_confirm</source>
        <translation>ОК</translation>
    </message>
</context>
<context>
    <name>devItem</name>
    <message>
        <source>Connect</source>
        <translation>Подключить</translation>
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
        <translation>Список устройств</translation>
    </message>
    <message>
        <source>str_searching_device</source>
        <translation>Поиск...</translation>
    </message>
    <message>
        <source>Pin code</source>
        <translation>Ввести PIN для подключения</translation>
    </message>
    <message>
        <source>Halvudek</source>
        <translation>Lumivex</translation>
    </message>
    <message>
        <source>str_connect_error</source>
        <translation>Неверный пароль или устройства в разных сетях</translation>
    </message>
    <message>
        <source>str_Already_connect</source>
        <translation>Подключено</translation>
    </message>
    <message>
        <source>str_abort</source>
        <translation>Отключить</translation>
    </message>
    <message>
        <source>label_Already_connect</source>
        <translation>Подключено</translation>
    </message>
    <message>
        <source>str_mirror_real_time</source>
        <translation>Трансляция экрана</translation>
    </message>
    <message>
        <source>str_mirror</source>
        <translation>Начать</translation>
    </message>
    <message>
        <source>Desktop with annotations</source>
        <translation>Аннотации</translation>
    </message>
    <message>
        <source>Desktop</source>
        <translation>Экран приёмника</translation>
    </message>
    <message>
        <source>str_downloads</source>
        <translation>Загрузки</translation>
    </message>
    <message>
        <source>You become an administrator.</source>
        <translation>Вы стали администратором</translation>
    </message>
    <message>
        <source>str_disconnect_network</source>
        <translation>Нет подключения</translation>
    </message>
    <message>
        <source>str_connect_and_enter_main</source>
        <translation>После подключения откроется главная страница</translation>
    </message>
    <message>
        <source>Permission</source>
        <translation>Разрешения</translation>
    </message>
    <message>
        <source>0 devices connected</source>
        <translation>Подключено устройств: 0</translation>
    </message>
    <message>
        <source>str_touEn</source>
        <translation>Разрешить все</translation>
    </message>
    <message>
        <source>str_touDis</source>
        <translation>Запретить все</translation>
    </message>
    <message>
        <source>str_annEn</source>
        <translation>Разрешить все</translation>
    </message>
    <message>
        <source>str_annDis</source>
        <translation>Запретить все</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Назад</translation>
    </message>
    <message>
        <source>input ps to conncet</source>
        <translation>Введите PIN, показанный на приёмнике</translation>
    </message>
    <message>
        <source>connect_ing</source>
        <translation>Подключение...</translation>
    </message>
    <message>
        <source>source:</source>
        <translation>Источник:</translation>
    </message>
    <message>
        <source>share screen</source>
        <translation>Весь экран компьютера</translation>
    </message>
    <message>
        <source>share extend</source>
        <translation>Расширенный экран</translation>
    </message>
    <message>
        <source>share appliction</source>
        <translation>Окно приложения</translation>
    </message>
    <message>
        <source>str_device_name</source>
        <translation>Имя</translation>
    </message>
    <message>
        <source>str_desktop</source>
        <translation>Рабочий стол</translation>
    </message>
</context>
</TS>
