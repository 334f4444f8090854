<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>KDiagnosisTranslate</name>
    <message>
        <source>unknown diagnosis type</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>unknown problem</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>no problem</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>local network is disabled</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>ORVO network unconnectable</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>CDN network unconnectable</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Plugin network unconnectable</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>Aliyun network unconnectable</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>DNS abnormal</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>DNS regedit abnormal</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>proxy invalid</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>ie proxy necessary</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>auto config url</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>login failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>SSL error</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>cert authority invalid</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>cloud service is not launch</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>cloud service load abnormal[3]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>cloud service load abnormal[1]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>cloud service load abnormal[2]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>cloud service load abnormal[4]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>cloud service is not running</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>cloud service window abnormal</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>cloud service terminate failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>security software interception</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>encryption software interception</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>system time error</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>domain firewall is enbaled</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>private firewall is enbaled</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>public firewall is enbaled</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>ORVO need updating</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>regedit abnormal</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>install folder abnormal</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>account file encrypted</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>account folder not rw permission</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>certificate verify failed</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>plugin folder abnormal[1]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>plugin folder abnormal[2]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>ORVO host IPv6 detected</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>no method</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>clear proxy setting</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>set ie proxy</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>restart cloud service</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>restart cloud service[2]</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>adjust time</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>reset dns regedit</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>close certificate verify</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>reset plugin folder</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>set ip prefix policy</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please close firewall</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>close firewall</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please reset DNS</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>reset DNS</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please reinstall ORVO</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>reinstall orvo</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please restart computer</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please restart your computer to repair the cloud service</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please contact administrator</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please contact the company network administrator</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>release control</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please close security software</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please check proxy setting</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please check</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>the proxy settings</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please try</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>clean up the plugin</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please contact customer service for further investigation</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>view</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>solution</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>please check network settings</source>
        <translation type="unfinished" />
    </message>
</context>
</TS>
