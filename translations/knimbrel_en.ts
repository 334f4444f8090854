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
        <translation>Service hot line</translation>
    </message>
    <message>
        <source>orvo customer service</source>
        <translation type="unfinished" />
    </message>
</context>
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
<context>
    <name>MainWindow2</name>
    <message>
        <source>MainWindow</source>
        <translation>ORVO Login Diagnosis</translation>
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
If you still cannot sign in, please report the problem through the feedback system or contact customer service, and we will solve it for you as soon as we can.</translation>
    </message>
    <message>
        <source>ORVO登录诊断工具</source>
        <translation>ORVO Login Diagnosis</translation>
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
        <translation>Start
check</translation>
    </message>
    <message>
        <source>我要反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>重新诊断</source>
        <translation>Diagnose again</translation>
    </message>
    <message>
        <source>联系客服</source>
        <translation>Contact us</translation>
    </message>
    <message>
        <source>|</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>仍有以下问题未修复</source>
        <translation>These problems are still unfixed</translation>
    </message>
    <message>
        <source>ORVO LoginDiagnositic</source>
        <translation>ORVO Login Diagnosis </translation>
    </message>
    <message>
        <source>login exception, diagnosing repair</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>trying to repair...</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>diagnosis finish</source>
        <translation type="unfinished" />
    </message>
    <message>
        <source>repair finish</source>
        <translation type="unfinished" />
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
        <translation>There are still </translation>
    </message>
    <message>
        <source>issues that need to be fixed manually</source>
        <translation> problem(s) to fix by hand</translation>
    </message>
    <message>
        <source>start</source>
        <translation>Start
check</translation>
    </message>
</context>
</TS>
