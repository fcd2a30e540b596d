#include "sales/salesdata.h"

namespace nav {

std::string DirectoryChoicesSql() {
    return "SELECT A.CODE, A.NUMBER, A.NUMERO, A.EXERCICE, A.EXPORT, A.PORT, A.CLIENT, B.PRINCIPAL, B.RSOUNOM\r\n"
           "FROM REPERTOIRE A\r\n"
           "LEFT JOIN CLIENTS B ON (B.CODE=A.CLIENT)";
}

void DescribeDirectoryChoices(Query& q) {
    q.readOnly = true;
    q.addField("CODE", FieldType::Integer);
    q.addField("NUMBER", FieldType::String, 23).displayLabel = "N°";
    q.addField("NUMERO", FieldType::Integer).visible = false;
    q.addField("EXERCICE", FieldType::Integer).displayLabel = "Exercice";
    q.addField("EXPORT", FieldType::SmallInt).displayLabel = "Exp.";
    q.addField("PORT", FieldType::Integer).visible = false;
    q.addField("CLIENT", FieldType::Integer).visible = false;
    q.addField("PRINCIPAL", FieldType::String, 50).displayLabel = "Code";
    q.addField("RSOUNOM", FieldType::String, 200).displayLabel = "Client";
    q.addIndex("NUMBER", "NUMBER", true);
    q.setIndexName("NUMBER");
}

}  // namespace nav
