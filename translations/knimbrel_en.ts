<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>ContactDialog</name>
    <message>
        <source>Dialog</source>
        <translation>Contact us</translation>
    </message>
    <message>
        <source>联系我们</source>
        <translation>Contact us</translation>
    </message>
    <message>
        <source>邮件</source>
        <translation>E-mail</translation>
    </message>
    <message>
        <source>客服微信公众号</source>
        <translation>Customer service account</translation>
    </message>
    <message>
        <source>ORVO客户服务</source>
        <translation>ORVO Customer Service</translation>
    </message>
    <message>
        <source>客服热线</source>
        <translation>Customer service hotline</translation>
    </message>
    <message>
        <source>orvo customer service</source>
        <translation>ORVO Customer Service</translation>
    </message>
    <message>
        <source>Copy the e-mail address</source>
        <translation>Copy the e-mail address</translation>
    </message>
    <message>
        <source>Copy the account name</source>
        <translation>Copy the account name</translation>
    </message>
    <message>
        <source>Copy the hotline number</source>
        <translation>Copy the hotline number</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>KDiagnosisTranslate</name>
    <message>
        <source>unknown diagnosis type</source>
        <translation>Unknown diagnosis</translation>
    </message>
    <message>
        <source>unknown problem</source>
        <translation>Unknown problem</translation>
    </message>
    <message>
        <source>no problem</source>
        <translation>No problem</translation>
    </message>
    <message>
        <source>local network is disabled</source>
        <translation>Network is off</translation>
    </message>
    <message>
        <source>ORVO network unconnectable</source>
        <translation>ORVO servers unreachable</translation>
    </message>
    <message>
        <source>CDN network unconnectable</source>
        <translation>CDN unreachable</translation>
    </message>
    <message>
        <source>Plugin network unconnectable</source>
        <translation>Plug-in host unreachable</translation>
    </message>
    <message>
        <source>Aliyun network unconnectable</source>
        <translation>Cloud host unreachable</translation>
    </message>
    <message>
        <source>DNS abnormal</source>
        <translation>Wrong DNS addresses</translation>
    </message>
    <message>
        <source>DNS regedit abnormal</source>
        <translation>Wrong DNS registry data</translation>
    </message>
    <message>
        <source>proxy invalid</source>
        <translation>Proxy does not work</translation>
    </message>
    <message>
        <source>ie proxy necessary</source>
        <translation>System proxy needed</translation>
    </message>
    <message>
        <source>auto config url</source>
        <translation>Proxy script in use</translation>
    </message>
    <message>
        <source>login failed</source>
        <translation>Sign-in failed</translation>
    </message>
    <message>
        <source>SSL error</source>
        <translation>Secure connection failed</translation>
    </message>
    <message>
        <source>cert authority invalid</source>
        <translation>Untrusted certificate</translation>
    </message>
    <message>
        <source>cloud service is not launch</source>
        <translation>Cloud service not started</translation>
    </message>
    <message>
        <source>cloud service load abnormal[3]</source>
        <translation>Cloud service error (3)</translation>
    </message>
    <message>
        <source>cloud service load abnormal[1]</source>
        <translation>Cloud service error (1)</translation>
    </message>
    <message>
        <source>cloud service load abnormal[2]</source>
        <translation>Cloud service error (2)</translation>
    </message>
    <message>
        <source>cloud service load abnormal[4]</source>
        <translation>Cloud service error (4)</translation>
    </message>
    <message>
        <source>cloud service is not running</source>
        <translation>Cloud service not running</translation>
    </message>
    <message>
        <source>cloud service window abnormal</source>
        <translation>No cloud service window</translation>
    </message>
    <message>
        <source>cloud service terminate failed</source>
        <translation>Cloud service won&apos;t stop</translation>
    </message>
    <message>
        <source>security software interception</source>
        <translation>Blocked by security app</translation>
    </message>
    <message>
        <source>encryption software interception</source>
        <translation>Blocked by encryption app</translation>
    </message>
    <message>
        <source>system time error</source>
        <translation>System clock is wrong</translation>
    </message>
    <message>
        <source>domain firewall is enbaled</source>
        <translation>Domain firewall is on</translation>
    </message>
    <message>
        <source>private firewall is enbaled</source>
        <translation>Private firewall is on</translation>
    </message>
    <message>
        <source>public firewall is enbaled</source>
        <translation>Public firewall is on</translation>
    </message>
    <message>
        <source>ORVO need updating</source>
        <translation>ORVO needs updating</translation>
    </message>
    <message>
        <source>regedit abnormal</source>
        <translation>Wrong ORVO registry data</translation>
    </message>
    <message>
        <source>install folder abnormal</source>
        <translation>Install folder damaged</translation>
    </message>
    <message>
        <source>account file encrypted</source>
        <translation>Account file encrypted</translation>
    </message>
    <message>
        <source>account folder not rw permission</source>
        <translation>Account folder locked</translation>
    </message>
    <message>
        <source>certificate verify failed</source>
        <translation>Certificate check failed</translation>
    </message>
    <message>
        <source>plugin folder abnormal[1]</source>
        <translation>Plug-in folder error (1)</translation>
    </message>
    <message>
        <source>plugin folder abnormal[2]</source>
        <translation>Plug-in folder error (2)</translation>
    </message>
    <message>
        <source>ORVO host IPv6 detected</source>
        <translation>ORVO reached over IPv6</translation>
    </message>
    <message>
        <source>no method</source>
        <translation>No fix found</translation>
    </message>
    <message>
        <source>clear proxy setting</source>
        <translation>Cleared the proxy settings</translation>
    </message>
    <message>
        <source>set ie proxy</source>
        <translation>Switched to the system proxy</translation>
    </message>
    <message>
        <source>restart cloud service</source>
        <translation>Restarted the cloud service</translation>
    </message>
    <message>
        <source>restart cloud service[2]</source>
        <translation>Cleaned the plug-ins and restarted the cloud service</translation>
    </message>
    <message>
        <source>adjust time</source>
        <translation>Set the system clock</translation>
    </message>
    <message>
        <source>reset dns regedit</source>
        <translation>Reset the DNS settings in the registry</translation>
    </message>
    <message>
        <source>close certificate verify</source>
        <translation>Turned off the certificate check</translation>
    </message>
    <message>
        <source>reset plugin folder</source>
        <translation>Reset the plug-in folder</translation>
    </message>
    <message>
        <source>set ip prefix policy</source>
        <translation>Set the IPv6 prefix policy</translation>
    </message>
    <message>
        <source>please close firewall</source>
        <translation>Please turn off the firewall</translation>
    </message>
    <message>
        <source>please</source>
        <translation>Please </translation>
    </message>
    <message>
        <source>close firewall</source>
        <translation>turn off the firewall</translation>
    </message>
    <message>
        <source>please reset DNS</source>
        <translation>Please reset DNS</translation>
    </message>
    <message>
        <source>reset DNS</source>
        <translation>reset DNS</translation>
    </message>
    <message>
        <source>please reinstall ORVO</source>
        <translation>Please reinstall ORVO</translation>
    </message>
    <message>
        <source>reinstall orvo</source>
        <translation>reinstall ORVO</translation>
    </message>
    <message>
        <source>please restart computer</source>
        <translation>Please restart the computer</translation>
    </message>
    <message>
        <source>please restart your computer to repair the cloud service</source>
        <translation>Please restart your computer to repair the cloud service</translation>
    </message>
    <message>
        <source>please contact administrator</source>
        <translation>Please contact your administrator</translation>
    </message>
    <message>
        <source>please contact the company network administrator</source>
        <translation>Please ask your network administrator to </translation>
    </message>
    <message>
        <source>release control</source>
        <translation>lift the block</translation>
    </message>
    <message>
        <source>please close security software</source>
        <translation>Please close the security software</translation>
    </message>
    <message>
        <source>please check proxy setting</source>
        <translation>Please check the proxy settings</translation>
    </message>
    <message>
        <source>please check</source>
        <translation>Please check </translation>
    </message>
    <message>
        <source>the proxy settings</source>
        <translation>the proxy settings</translation>
    </message>
    <message>
        <source>please try</source>
        <translation>Please try </translation>
    </message>
    <message>
        <source>clean up the plugin</source>
        <translation>cleaning up the plug-ins</translation>
    </message>
    <message>
        <source>please contact customer service for further investigation</source>
        <translation>Please contact customer service for a closer look</translation>
    </message>
    <message>
        <source>view</source>
        <translation>See </translation>
    </message>
    <message>
        <source>solution</source>
        <translation>the solution</translation>
    </message>
    <message>
        <source>please check network settings</source>
        <translation>Please check the network settings</translation>
    </message>
</context>
<context>
    <name>MainWindow2</name>
    <message>
        <source>MainWindow</source>
        <translation>ORVO sign-in diagnosis</translation>
    </message>
    <message>
        <source>成功修复了以下问题</source>
        <translation>These problems were repaired</translation>
    </message>
    <message>
        <source>未发现问题</source>
        <translation>No problem found</translation>
    </message>
    <message>
        <source>请在登录页点击“重试”，再次尝试登录。
如果仍不能正常登录，建议您将问题提交到意见反馈系统，或直接联系客服，我们会尽快为您解决。</source>
        <translation>Click “Retry” on the sign-in page and try again.
If you still cannot sign in, send us feedback or contact customer service, and we will help you as soon as we can.</translation>
    </message>
    <message>
        <source>ORVO登录诊断工具</source>
        <translation>ORVO sign-in diagnosis</translation>
    </message>
    <message>
        <source>本地网络连接</source>
        <translation>Local network</translation>
    </message>
    <message>
        <source>• 未连接到网络</source>
        <translation>• Not connected to a network</translation>
    </message>
    <message>
        <source>系统环境</source>
        <translation>System environment</translation>
    </message>
    <message>
        <source>ORVO网络</source>
        <translation>ORVO network</translation>
    </message>
    <message>
        <source>ORVO环境</source>
        <translation>ORVO environment</translation>
    </message>
    <message>
        <source>开始
检测</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>我要反馈</source>
        <translation>Send feedback</translation>
    </message>
    <message>
        <source>重新诊断</source>
        <translation>Run again</translation>
    </message>
    <message>
        <source>联系客服</source>
        <translation>Contact us</translation>
    </message>
    <message>
        <source>|</source>
        <translation>|</translation>
    </message>
    <message>
        <source>仍有以下问题未修复</source>
        <translation>These problems are still unfixed</translation>
    </message>
    <message>
        <source>ORVO LoginDiagnositic</source>
        <translation>ORVO sign-in diagnosis </translation>
    </message>
    <message>
        <source>login exception, diagnosing repair</source>
        <translation>Diagnosing sign-in</translation>
    </message>
    <message>
        <source>trying to repair...</source>
        <translation>Trying to fix…</translation>
    </message>
    <message>
        <source>diagnosis finish</source>
        <translation>All checked</translation>
    </message>
    <message>
        <source>repair finish</source>
        <translation>Repair done</translation>
    </message>
    <message>
        <source>successfully repaired</source>
        <translation>Repaired </translation>
    </message>
    <message>
        <source>problem</source>
        <translation> problem(s)</translation>
    </message>
    <message>
        <source>there are still</source>
        <translation>Still </translation>
    </message>
    <message>
        <source>issues that need to be fixed manually</source>
        <translation> problem(s) to fix</translation>
    </message>
    <message>
        <source>start</source>
        <translation>Start</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Start diagnosis</source>
        <translation>Start diagnosis</translation>
    </message>
    <message>
        <source>Hint</source>
        <translation>Hint</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>checking</source>
        <translation>checking</translation>
    </message>
    <message>
        <source>Diagnosis progress %1%</source>
        <translation>Diagnosis progress %1%</translation>
    </message>
    <message>
        <source>passed</source>
        <translation>passed</translation>
    </message>
    <message>
        <source>problems found</source>
        <translation>problems found</translation>
    </message>
</context>
</TS>
